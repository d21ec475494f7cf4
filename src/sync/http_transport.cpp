#include "sync/http_transport.h"

#include "core/activity_log.h"
#include "platform/file_sync.h"
#include "sync/concurrent_transfers.h"
#include "sync/curl_request.h"

#include <json/reader.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <memory>

namespace {

struct CurlFreeDeleter {
    void operator()(char* p) const { curl_free(p); }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::atomic<bool> reuseConnections{true};

// One handle per thread, reset for every request: its connection to the service stays open
// between requests (a poll every second, a save after another), while no option of one
// request leaks into the next.
CurlHandle& threadOwnHandle() {
    thread_local CurlHandle handle(nullptr, &curl_easy_cleanup);
    return handle;
}

// This thread's handle, set for the url; without one nothing can work.
CURL* handleFor(const std::string& url) {
    CurlHandle& handle = threadOwnHandle();
    if (handle && reuseConnections)
        curl_easy_reset(handle.get());
    else
        handle = newCurlHandle();
    if (!handle)
        curlUnusable();
    prepareRequest(handle.get(), url);
    return handle.get();
}

// Performs the prepared request and tells its outcome. An answer the disk would not take is no
// failure of the service: its sink tells the caller.
CURLcode perform(CURL* curl, const std::string& url, const FileSink* sink = nullptr) {
    char detail[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    noteTransferStarted();
    const CURLcode code = curl_easy_perform(curl);
    noteTransferEnded();
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr); // the buffer ends here
    reportOutcome(curl, url, code, detail, sink ? sink->error : 0);
    return code;
}

int endIfAbandoned(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(abandon)->load() ? 1 : 0;
}

} // namespace

void setConnectionReuse(bool reuse) {
    reuseConnections = reuse;
}

void dropThreadConnection() {
    threadOwnHandle().reset();
    dropThreadTransferPool();
}

namespace {

HttpResponse request(const std::string& url, const std::string& body, bool once) {
    HttpResponse response;
    CURL* const curl = handleFor(url);
    // libcurl sends a request again by itself when a kept connection dies before any answer;
    // the service may have done it already, and a save sent twice is two quotations, an
    // invoice asked twice may be two. A new connection is never sent again.
    if (once)
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);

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

    if (perform(curl, url) != CURLE_OK) {
        response.failed = true;
        return response;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.retryAfterSeconds = retryAfterOf(curl);
    response.body.push_back('\0');
    return response;
}

} // namespace

HttpResponse httpRequest(const std::string& url, const std::string& body) {
    return request(url, body, !body.empty());
}

HttpResponse httpRequestOnce(const std::string& url) {
    return request(url, {}, true);
}

HttpResponse httpRequestToFile(const std::string& url, std::FILE* file,
                               const std::atomic<bool>* abandon) {
    HttpResponse response;
    CURL* const curl = handleFor(url);
    if (abandon) {
        // Called about once a second even while nothing arrives: a silent service cannot hold
        // an abandoned transfer.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, endIfAbandoned);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abandon));
    }
    FileSink sink{file, transportLimits().maxFileBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // A full disk or an unwritable file fails the transfer, and says so apart.
    const CURLcode code = perform(curl, url, &sink);
    if (code == CURLE_OK && std::fflush(file) != 0)
        sink.error = errno != 0 ? errno : EIO;
    if (code != CURLE_OK || sink.error != 0) {
        response.failed = true;
        response.fileError = sink.error;
        return response;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.retryAfterSeconds = retryAfterOf(curl);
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
                                  std::string_view requiredPrefix, size_t maxBytes) {
    logMessage("Descargando archivo: " + path + "\r\n");
    CURL* const curl = handleFor(url);
    const std::string temporary = path + ".tmp";
    long status = 0;
    CURLcode result = CURLE_WRITE_ERROR;
    int fileError = 0;
    {
        File file(std::fopen(temporary.c_str(), "wb"));
        if (!file)
            fileError = errno != 0 ? errno : EIO;
        if (file) {
            FileSink sink{file.get(), maxBytes > 0 ? maxBytes : transportLimits().maxFileBytes,
                          true};
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToFile);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
            result = perform(curl, url, &sink);
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (result == CURLE_OK && !syncToDisk(file.get()) && sink.error == 0)
                sink.error = errno != 0 ? errno : EIO;
            fileError = sink.error;
            if (fileError != 0)
                result = CURLE_WRITE_ERROR;
        }
    }
    return keepDownload(result, status, temporary, path, requiredPrefix, fileError);
}

bool downloadFile(const std::string& url, const std::string& path,
                  std::string_view requiredPrefix) {
    return downloadFileResult(url, path, requiredPrefix) == DownloadResult::Stored;
}

bool isNotJsonMarker(const Json::Value& parsed) {
    return parsed.isIntegral() && !parsed.isBool() && parsed.asLargestInt() == 1;
}
