// A stand-in for the merchant's web service, for demonstrations and tests. Listens on
// 127.0.0.1 only.
#include "demo_server.h"
#include "self_signed_certificate.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr,
                 "uso: quiltra-demo-service [--port N] [--state ARCHIVO] [--items N] [--lists N]\n"
                 "                          [--clients N] [--quotations N] [--seed N] [--token T]\n"
                 "                          [--idd N] [--latency-ms N] [--bandwidth-mbit N]\n"
                 "                          [--max-in-flight N] [--keep-state]\n"
                 "                          [--tls-cert ARCHIVO --tls-key ARCHIVO]\n"
                 "Con --tls-cert y --tls-key atiende por https; si los archivos no existen, "
                 "crea un\ncertificado autofirmado para 127.0.0.1 y localhost y los escribe "
                 "allí.\n"
                 "--latency-ms y --bandwidth-mbit imitan un enlace lejano: la demora de cada "
                 "respuesta\ny un único ancho de banda para todas las conexiones juntas.\n"
                 "--max-in-flight N: pasadas N solicitudes atendidas a la vez, responde 429 con "
                 "Retry-After: 1.\n"
                 "--token T: de 5 caracteres o más; el programa no acepta uno más corto.\n"
                 "--keep-state: sigue con el comercio que --state ya tiene (otra vez el de un día "
                 "de mostrador,\npor ejemplo) en lugar de generar uno nuevo.\n");
}

// 86 random characters and "==" make 88, the length and form of 64 bytes in base64. The alphabet
// has 64 characters, so the remainder picks each of them equally often.
std::string randomToken() {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::random_device device;
    std::string token;
    for (int i = 0; i < 86; ++i)
        token += alphabet[device() % 64];
    return token + "==";
}

// The handler does nothing but set this flag, since little else is allowed inside a signal
// handler; the loop at the end of main() polls it.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

} // namespace

// Exit codes: 0 after --help or a normal stop, 2 for a bad command line, 1 when the certificate
// cannot be created or the port cannot be listened on.
int main(int argc, char** argv) {
    int port = 8765;
    std::string state = "demo-service.db";
    std::string token;
    int idd = 517;
    int latencyMs = 0;
    int bandwidthMbit = 0;
    int maxInFlight = 0;
    std::string tlsCertificate, tlsKey;
    DemoSizes sizes;
    bool keepState = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        // Options without a value must be handled before the check below, which takes for granted
        // that a value follows.
        if (arg == "--keep-state") {
            keepState = true;
            continue;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char* value = argv[++i];
        // Reads the current value as a whole number from 0 to 10000000 and ends the program on
        // anything else. "12x" is refused because strtol stops at the x, and an empty value by its
        // first character. The upper bound also keeps the cast to int from overflowing.
        const auto whole = [&](int& target) {
            char* end = nullptr;
            const long v = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || v < 0 || v > 10000000) {
                std::fprintf(stderr, "valor inválido para %s: %s\n", arg.c_str(), value);
                std::exit(2);
            }
            target = static_cast<int>(v);
        };
        if (arg == "--port")
            whole(port);
        else if (arg == "--state")
            state = value;
        else if (arg == "--items")
            whole(sizes.items);
        else if (arg == "--lists")
            whole(sizes.priceLists);
        else if (arg == "--clients")
            whole(sizes.clients);
        else if (arg == "--quotations")
            whole(sizes.quotations);
        else if (arg == "--seed") {
            // Read through an int because the seed field is unsigned and the lambda takes an int
            // reference.
            int seed = 0;
            whole(seed);
            sizes.seed = static_cast<uint32_t>(seed);
        } else if (arg == "--token")
            token = value;
        else if (arg == "--idd")
            whole(idd);
        else if (arg == "--latency-ms")
            whole(latencyMs);
        else if (arg == "--bandwidth-mbit")
            whole(bandwidthMbit);
        else if (arg == "--max-in-flight")
            whole(maxInFlight);
        else if (arg == "--tls-cert")
            tlsCertificate = value;
        else if (arg == "--tls-key")
            tlsKey = value;
        else {
            usage();
            return 2;
        }
    }
    // An empty --token counts as none given and gets a random one too.
    if (token.empty())
        token = randomToken();
    // The program refuses a shorter one without asking: a service that took it is no demo.
    if (token.size() < 5) {
        std::fprintf(stderr,
                     "--token: \"%s\" tiene menos de 5 caracteres y el programa no lo aceptaría\n",
                     token.c_str());
        return 2;
    }
    std::optional<TlsFiles> tls;
    if (!tlsCertificate.empty() || !tlsKey.empty()) {
        if (tlsCertificate.empty() || tlsKey.empty()) {
            usage();
            return 2;
        }
        // Only a missing certificate triggers the creation, which writes both files, so a key
        // already at that path is replaced. When the certificate exists, neither file is touched.
        if (!std::filesystem::exists(tlsCertificate) &&
            !writeSelfSignedCertificate(tlsCertificate, tlsKey, "IP:127.0.0.1,DNS:localhost")) {
            std::fprintf(stderr, "no se pudo crear el certificado %s\n", tlsCertificate.c_str());
            return 1;
        }
        tls = TlsFiles{tlsCertificate, tlsKey};
        std::printf("Certificado: %s (para el cliente: caFile=%s en ajustes.conf)\n",
                    tlsCertificate.c_str(), std::filesystem::absolute(tlsCertificate).c_str());
    }

    DemoStore store(state);
    // Item 1 stands for a merchant already being there. With --keep-state but no such item, a new
    // merchant is generated all the same, and only a generated one queues the FullUpdate
    // notification.
    if (keepState && store.itemExists(1)) {
        std::printf("Sigue con el comercio de %s\n", state.c_str());
    } else {
        std::printf("Generando %d items, %d tarifas, %d clientes, %d cotizaciones...\n",
                    sizes.items, sizes.priceLists, sizes.clients, sizes.quotations);
        // Shows the line before the generation starts, even when the output goes to a pipe, where
        // it would otherwise stay in the buffer.
        std::fflush(stdout);
        store.generate(sizes);
        store.queueNotification("FullUpdate", 0);
    }

    // Declared after the store it refers to, so it is destroyed first. The link settings are made
    // before start(), so that they hold from the first connection on.
    DemoServer server(store, token, idd, tls);
    server.setLatency(latencyMs);
    // Widened before multiplying: 10000 Mbit/s is 10000000000 bits, more than an int holds.
    server.setBandwidth(int64_t{bandwidthMbit} * 1000000);
    server.setMaxInFlight(maxInFlight);
    if (server.start(port) < 0) {
        std::fprintf(stderr, "no se pudo escuchar en 127.0.0.1:%d\n", port);
        return 1;
    }
    if (latencyMs > 0 || bandwidthMbit > 0)
        std::printf("Enlace: %d ms de demora, %s\n", latencyMs,
                    bandwidthMbit > 0 ? (std::to_string(bandwidthMbit) + " Mbit/s").c_str()
                                      : "sin límite de ancho de banda");
    std::printf("Escuchando en %s\nToken de la cuenta demo: %s\n", server.baseUrl().c_str(),
                token.c_str());
    // Lets a script that started the service read the address and token at once, since the loop
    // below prints nothing more.
    std::fflush(stdout);

    // Installed only once the service listens; until then the default action applies, and Ctrl+C
    // ends the program even in the middle of a generation.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Looks at the flag every 200 ms, so a stop may take about that long to begin.
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.stop();
    return 0;
}
