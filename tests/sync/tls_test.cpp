/*
 * Checks that requests and downloads over https succeed or fail according to the certificate the
 * server shows and the authority file in the settings. Each test first swaps the fixture's server
 * for an https one, then points the settings at an authority file and sends requests. Failures are
 * checked by their cause too, read from standard error and from the log lines in uiQueue.
 */
#include "self_signed_certificate.h"
#include "support/demo_fixture.h"
#include "sync/service_api.h"

// The same traffic over https: accepted only against the authority the settings name, and
// only for the host the certificate was made for.
class TlsTest : public DemoServiceTest {
  protected:
    // Serves https with a new certificate for the given names; gives its file.
    std::string serveHttps(const std::string& names, const std::string& file) {
        const std::string certificate = (dir->path() / (file + ".pem")).string();
        const std::string key = (dir->path() / (file + ".key")).string();
        EXPECT_TRUE(writeSelfSignedCertificate(certificate, key, names));
        stopService();
        server = std::make_unique<DemoServer>(*demoStore, token, 517, TlsFiles{certificate, key});
        EXPECT_GT(server->start(0), 0);
        useService(std::nullopt);
        return certificate;
    }

    // With nullopt the settings name no authority file. The thread's kept connection is dropped so
    // that the next request connects anew under these settings.
    void useService(std::optional<std::string> caFile) {
        Settings s = settings();
        s.serviceBaseUrl = server->baseUrl();
        s.caFile = caFile.value_or("");
        setSettings(s);
        dropThreadConnection();
    }

    static bool causeLogged(const std::string& words) {
        for (const Tarea& task : uiQueue.snapshot())
            if (task.kind == LogLine &&
                task.text.find("Fallo la conexión (") != std::string::npos &&
                task.text.find(words) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(TlsTest, TheServiceIsTrustedOnlyThroughTheNamedAuthority) {
    const std::string certificate = serveHttps("IP:127.0.0.1,DNS:localhost", "propio");
    ASSERT_EQ(server->baseUrl().rfind("https://", 0), 0u);

    testing::internal::CaptureStderr();
    uiQueue.clear();
    EXPECT_TRUE(httpRequest(apiUrl("checktoken")).failed); // self-signed, not trusted
    EXPECT_NE(testing::internal::GetCapturedStderr().find("certificate"), std::string::npos);
    EXPECT_TRUE(causeLogged("certificate")); // the person's log says why too

    useService(certificate);
    const HttpResponse answer = httpRequest(apiUrl("checktoken"));
    EXPECT_FALSE(answer.failed);
    EXPECT_EQ(answer.status, 200);
    // Building the string from c_str() stops at the first NUL, so a terminator kept at the end of
    // the body does not upset the comparison.
    EXPECT_EQ(std::string(answer.body.c_str()), "517");
    EXPECT_TRUE(downloadFile(itemPictureUrl(7), "imagen.bmp", bitmapSignature));

    // Only the authority file changes since the accepted request: a path with no file behind it
    // must fail the request.
    useService((dir->path() / "no-existe.pem").string());
    EXPECT_TRUE(httpRequest(apiUrl("checktoken")).failed);
}

TEST_F(TlsTest, ACertificateForAnotherHostIsRefusedEvenWhenItsAuthorityIsTrusted) {
    const std::string certificate = serveHttps("DNS:otro.ejemplo", "ajeno");
    // The certificate is named as its own authority, which leaves the host name as the reason to
    // refuse.
    useService(certificate);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(httpRequest(apiUrl("checktoken")).failed);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("subject name"), std::string::npos) << said;
    EXPECT_TRUE(causeLogged("subject name"));
}
