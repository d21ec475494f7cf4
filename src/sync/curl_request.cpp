#include "sync/curl_request.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "sync/busy_answer.h"
#include "sync/request_health.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace {

std::mutex limitsMutex;
TransportLimits limits;
thread_local long threadTotalTimeSeconds = 0; // 0: the limits' own bound

// Bytes written by all downloads since the start; shared by both threads.
// 64 bits: a first day at a million items downloads about 5 GB of pictures.
std::atomic<int64_t> downloadedBytes{0};

std::atomic<int64_t> connectionsOpened{0};
std::atomic<int64_t> transfersDone{0};
std::atomic<int64_t> bytesReceived{0};
std::atomic<int> inFlight{0};
std::atomic<int> mostInFlight{0};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool fileBeginsWith(const std::string& path, std::string_view prefix) {
    if (prefix.empty())
        return true;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    std::string head(prefix.size(), '\0');
    return std::fread(head.data(), 1, head.size(), file.get()) == head.size() && head == prefix;
}

// What a failed request was, for standard error: the script and the action, never the query
// with the token.
std::string requestName(const std::string& url) {
    const size_t query = url.find('?');
    std::string name = url.substr(0, query);
    if (query == std::string::npos)
        return name;
    const size_t action = url.find("accion=", query);
    if (action != std::string::npos)
        name += " " + url.substr(action + 7, url.find('&', action) - action - 7);
    return name;
}

} // namespace

TransportLimits transportLimits() {
    std::lock_guard lock(limitsMutex);
    return limits;
}

void setTransportLimits(TransportLimits value) {
    std::lock_guard lock(limitsMutex);
    limits = value;
}

ScopedRequestTimeLimit::ScopedRequestTimeLimit(long seconds) : previous_(threadTotalTimeSeconds) {
    threadTotalTimeSeconds = seconds;
}

ScopedRequestTimeLimit::~ScopedRequestTimeLimit() {
    threadTotalTimeSeconds = previous_;
}

long requestTimeLimitSeconds() {
    return threadTotalTimeSeconds > 0 ? threadTotalTimeSeconds : transportLimits().totalTimeSeconds;
}

void initCurl() {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlHandle newCurlHandle() {
    initCurl();
    return CurlHandle(curl_easy_init(), &curl_easy_cleanup);
}

void curlUnusable() {
    logMessage("El programa no funciona porque CURL no funcionó.\r\n");
    exitWithReason(0, "El programa no funciona porque CURL no funcionó.");
}

void prepareRequest(CURL* curl, const std::string& url) {
    const TransportLimits l = transportLimits();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, l.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, l.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, l.lowSpeedTimeSeconds);
    const long total = threadTotalTimeSeconds > 0 ? threadTotalTimeSeconds : l.totalTimeSeconds;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, total);
    // Whatever this libcurl can decompress; a service that compresses nothing answers as before.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // Peer and host are always verified; a private authority only replaces the system's.
    if (const std::string caFile = settings().caFile; !caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
}

void reportOutcome(CURL* curl, const std::string& url, CURLcode code, const char* detail,
                   int writeError) {
    long connects = 0;
    if (curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        connectionsOpened += connects;
    curl_off_t received = 0;
    if (curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK)
        bytesReceived += received;
    ++transfersDone;
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return; // abandoned by this program: says nothing of the service
    const std::string name = requestName(url);
    if (code == CURLE_WRITE_ERROR && writeError != 0) {
        std::fprintf(stderr, "No se pudo escribir la respuesta (%s): %s\n", name.c_str(),
                     std::generic_category().message(writeError).c_str());
        return;
    }
    if (code != CURLE_OK) {
        const std::string cause =
            detail && detail[0] != '\0' ? std::string(detail) : curl_easy_strerror(code);
        std::fprintf(stderr, "Fallo la conexión (%s): %s\n", name.c_str(), cause.c_str());
        noteRequestFailed(name, cause);
        return;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A busy service is no failure: the request goes again at the pace the service asks for,
    // and the status line stays as it was.
    if (isBusyStatus(status))
        return;
    if (status >= 500)
        noteRequestFailed(name, "el servicio respondió " + std::to_string(status));
    else
        noteRequestSucceeded();
}

std::optional<int> retryAfterOf(CURL* curl) {
    curl_header* header = nullptr;
    if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        !header || !header->value)
        return std::nullopt;
    return parseRetryAfter(header->value, std::time(nullptr));
}

void noteTransferStarted() {
    const int now = ++inFlight;
    int most = mostInFlight.load();
    while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
    }
}

void noteTransferEnded() {
    --inFlight;
}

TransferCounts transferCounts() {
    return {connectionsOpened.load(), mostInFlight.load(), transfersDone.load(),
            bytesReceived.load()};
}

void resetTransferCounts() {
    connectionsOpened = 0;
    transfersDone = 0;
    bytesReceived = 0;
    mostInFlight = inFlight.load();
}

size_t appendToBody(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<BodySink*>(userdata);
    const size_t length = size * count;
    if (sink->body->size() + length > sink->maxBytes)
        return 0; // too large to be an answer: fail instead of exhausting memory
    if (sink->batchBytes) {
        if (*sink->batchBytes + length > sink->maxBatchBytes) {
            *sink->batchBytes = sink->maxBatchBytes; // full: nothing more is asked for
            return 0;
        }
        *sink->batchBytes += length;
    }
    sink->body->append(data, length);
    return length;
}

size_t appendToFile(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<FileSink*>(userdata);
    const size_t length = size * count;
    // A small compressed answer may unfold into more than any disk holds.
    if (sink->written + length > sink->maxBytes)
        return 0;
    sink->written += length;
    if (sink->logProgress) {
        countDownloadedBytes(length);
        // This file's bytes so far: a count of the whole process read as a picture's size.
        logMessage("Descargando " + std::to_string(sink->written) + " bytes.\r\n");
    }
    const size_t written = std::fwrite(data, 1, length, sink->file);
    if (written != length && sink->error == 0)
        sink->error = errno != 0 ? errno : EIO;
    return written;
}

int64_t countDownloadedBytes(size_t length) {
    const auto added = static_cast<int64_t>(length);
    return downloadedBytes.fetch_add(added) + added;
}

DownloadResult keepDownload(CURLcode code, long status, const std::string& temporary,
                            const std::string& path, std::string_view requiredPrefix,
                            int fileError) {
    std::error_code ignored;
    // The folder it goes to, as the log and the status line name the place that refused it.
    const std::string place = std::filesystem::path(path).parent_path().filename().string();
    if (fileError != 0) {
        std::filesystem::remove(temporary, ignored);
        logMessage("Descargando Error.\r\n");
        noteDiskRefused(troubleOfErrno(fileError), place,
                        std::generic_category().message(fileError));
        return DownloadResult::Failed; // tried again once the disk takes it
    }
    // An error page is not the document: keep the earlier file.
    const bool wrongContent =
        code == CURLE_OK && status < 400 && !fileBeginsWith(temporary, requiredPrefix);
    if (code != CURLE_OK || status >= 400 || wrongContent) {
        std::filesystem::remove(temporary, ignored);
        logMessage("Descargando Error.\r\n");
        if (code == CURLE_OK && isBusyStatus(status))
            return DownloadResult::Busy; // not "no such file": asked for again later
        return code == CURLE_OK && status < 500 && !wrongContent ? DownloadResult::Refused
                                                                 : DownloadResult::Failed;
    }
    logMessage("Descargando Ok.\r\n");
    // Renamed over the old file in one step: a crash leaves one or the other, never neither.
    std::error_code renameError;
    std::filesystem::rename(temporary, path, renameError);
    if (renameError) {
        std::filesystem::remove(temporary, ignored);
        logMessage("Descargando Error.\r\n");
        return DownloadResult::Failed;
    }
    noteDiskWritten(place);
    logMessage(" Ok\n");
    return DownloadResult::Stored;
}
