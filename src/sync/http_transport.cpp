#include "sync/http_transport.h"

#include "core/activity_log.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "platform/file_sync.h"
#include "sync/request_health.h"

#include <json/reader.h>

#include <atomic>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

std::mutex limitsMutex;
TransportLimits limits;
thread_local long threadTotalTimeSeconds = 0; // 0: the limits' own bound

// Bytes written by all downloads since the start; shared by both threads.
// 64 bits: a first day at a million items downloads about 5 GB of pictures.
std::atomic<int64_t> downloadedBytes{0};

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

struct CurlFreeDeleter {
    void operator()(char* p) const { curl_free(p); }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::atomic<bool> reuseConnections{true};

// One handle per thread, reset for every request: its connection to the service stays open
// between requests (a picture after another, a poll every second), while no option of one
// request leaks into the next.
CurlHandle& threadOwnHandle() {
    thread_local CurlHandle handle(nullptr, &curl_easy_cleanup);
    return handle;
}

CURL* threadHandle() {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CurlHandle& handle = threadOwnHandle();
    if (handle && reuseConnections)
        curl_easy_reset(handle.get());
    else
        handle.reset(curl_easy_init());
    return handle.get();
}

void applyLimits(CURL* curl) {
    const TransportLimits l = transportLimits();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, l.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, l.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, l.lowSpeedTimeSeconds);
    const long total = threadTotalTimeSeconds > 0 ? threadTotalTimeSeconds : l.totalTimeSeconds;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, total);
    // Peer and host are always verified; a private authority only replaces the system's.
    if (const std::string caFile = settings().caFile; !caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
}

bool fileBeginsWith(const std::string& path, std::string_view prefix) {
    if (prefix.empty())
        return true;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    std::string head(prefix.size(), '\0');
    return std::fread(head.data(), 1, head.size(), file.get()) == head.size() && head == prefix;
}

struct BodySink {
    std::string* body;
    size_t maxBytes;
};

size_t appendToBody(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<BodySink*>(userdata);
    const size_t length = size * count;
    if (sink->body->size() + length > sink->maxBytes)
        return 0; // too large to be an answer: fail instead of exhausting memory
    sink->body->append(data, length);
    return length;
}

size_t writeToFile(char* data, size_t size, size_t count, void* userdata) {
    return std::fwrite(data, 1, size * count, static_cast<std::FILE*>(userdata));
}

size_t appendToFile(char* data, size_t size, size_t count, void* userdata) {
    const size_t length = size * count;
    logMessage("Descargando " + std::to_string(countDownloadedBytes(length)) + " bytes.\r\n");
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(userdata));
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

// Performs the prepared request. A failure says why on standard error and, once per cause, in
// the log; the outcome feeds the status line.
CURLcode performReportingFailure(CURL* curl, const std::string& url) {
    char detail[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr); // the buffer ends here
    const std::string name = requestName(url);
    if (code != CURLE_OK) {
        const std::string cause = detail[0] != '\0' ? detail : curl_easy_strerror(code);
        std::fprintf(stderr, "Fallo la conexión (%s): %s\n", name.c_str(), cause.c_str());
        noteRequestFailed(name, cause);
        return code;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 500)
        noteRequestFailed(name, "el servicio respondió " + std::to_string(status));
    else
        noteRequestSucceeded();
    return code;
}

// This thread's handle, set for the url and the time bounds; without one nothing can work.
CURL* handleFor(const std::string& url) {
    CURL* const curl = threadHandle();
    if (!curl) {
        logMessage("El programa no funciona porque CURL no funcionó.\r\n");
        exitWithReason(0, "El programa no funciona porque CURL no funcionó.");
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    applyLimits(curl);
    return curl;
}

} // namespace

void setConnectionReuse(bool reuse) {
    reuseConnections = reuse;
}

void dropThreadConnection() {
    threadOwnHandle().reset();
}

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

HttpResponse httpRequest(const std::string& url, const std::string& body) {
    HttpResponse response;
    CURL* const curl = handleFor(url);

    std::unique_ptr<char, CurlFreeDeleter> escaped;
    std::string form;
    if (!body.empty()) {
        // Up to the first NUL, like the C string it is.
        const std::string text = body.c_str();
        escaped.reset(curl_easy_escape(curl, text.data(), static_cast<int>(text.size())));
        form = "json=" + std::string(escaped ? escaped.get() : "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    }
    BodySink sink{&response.body, transportLimits().maxBodyBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    if (performReportingFailure(curl, url) != CURLE_OK) {
        response.failed = true;
        return response;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body.push_back('\0');
    return response;
}

HttpResponse httpRequestToFile(const std::string& url, std::FILE* file) {
    HttpResponse response;
    CURL* const curl = handleFor(url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    // A full disk or an unwritable file fails the transfer like a dropped connection.
    if (performReportingFailure(curl, url) != CURLE_OK || std::fflush(file) != 0) {
        response.failed = true;
        return response;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

Json::Value parseResponse(const HttpResponse& response) {
    if (response.body.size() < 3)
        return Json::Value();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    const char* begin = response.body.data();
    // The NUL ends the input; what follows the root value is ignored.
    const char* end = begin + std::char_traits<char>::length(begin);
    try {
        if (reader->parse(begin, end, &root, &errors))
            return root;
    } catch (const std::exception&) {
        // Nesting past the reader's limit: unusable like any other broken answer.
    }
    return Json::Value(1);
}

DownloadResult downloadFileResult(const std::string& url, const std::string& path,
                                  std::string_view requiredPrefix) {
    logMessage("Descargando archivo: " + path + "\r\n");
    CURL* const curl = threadHandle();
    if (!curl) {
        logMessage("ERROR: El programa no funciona porque CURL no funcionó.\r\n");
        exitWithReason(0, "ERROR: El programa no funciona porque CURL no funcionó.");
    }
    const std::string temporary = path + ".tmp";
    std::error_code ignored;
    long status = 0;
    CURLcode result = CURLE_WRITE_ERROR;
    {
        File file(std::fopen(temporary.c_str(), "wb"));
        if (file) {
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            applyLimits(curl);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToFile);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, file.get());
            result = performReportingFailure(curl, url);
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (!syncToDisk(file.get()))
                result = CURLE_WRITE_ERROR;
        }
    }
    // An error page is not the document: keep the earlier file.
    const bool wrongContent =
        result == CURLE_OK && status < 400 && !fileBeginsWith(temporary, requiredPrefix);
    if (result != CURLE_OK || status >= 400 || wrongContent) {
        std::filesystem::remove(temporary, ignored);
        logMessage("Descargando Error.\r\n");
        return result == CURLE_OK && status < 500 && !wrongContent ? DownloadResult::Refused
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
    logMessage(" Ok\n");
    return DownloadResult::Stored;
}

bool downloadFile(const std::string& url, const std::string& path,
                  std::string_view requiredPrefix) {
    return downloadFileResult(url, path, requiredPrefix) == DownloadResult::Stored;
}

bool isNotJsonMarker(const Json::Value& parsed) {
    return parsed.isIntegral() && !parsed.isBool() && parsed.asLargestInt() == 1;
}

int64_t countDownloadedBytes(size_t length) {
    const auto added = static_cast<int64_t>(length);
    return downloadedBytes.fetch_add(added) + added;
}
