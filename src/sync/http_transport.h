#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

struct HttpResponse {
    bool failed = false;
    // Exactly what arrived, followed by one NUL byte when the transfer succeeded.
    std::string body;
    long status = 0;   // HTTP status; 0 when nothing arrived
    int fileError = 0; // why the disk refused the answer's file (an errno), if it did
    // What the service's Retry-After asked for, in seconds (sync/busy_answer), if it sent one.
    std::optional<int> retryAfterSeconds{};
};

// Time bounds of every request, so that no thread waits for ever on a silent service.
struct TransportLimits {
    long connectTimeoutSeconds = 15;
    // A transfer slower than this for lowSpeedTimeSeconds is abandoned: a trickling answer
    // must not hold the thread until the overall bound.
    long lowSpeedBytesPerSecond = 1024;
    long lowSpeedTimeSeconds = 30;
    // Both caps count the answer's text as decompressed, whatever came over the wire.
    size_t maxBodyBytes = size_t{256} * 1024 * 1024;
    size_t maxFileBytes = size_t{16} * 1024 * 1024 * 1024; // an answer written to a file
    // What the answers of one batch of concurrent requests hold in memory together: a batch of
    // hundreds may not hold hundreds of times one answer's cap.
    size_t maxBatchBytes = size_t{512} * 1024 * 1024;
    size_t maxPictureBytes = size_t{64} * 1024 * 1024; // a picture of an item
    long totalTimeSeconds = 600; // a trickling service cannot hold a request longer
};
TransportLimits transportLimits();
void setTransportLimits(TransportLimits limits);

// Shortens the overall bound of the requests this thread makes while it lives (the UI
// thread's requests, which the user waits for).
class ScopedRequestTimeLimit {
  public:
    explicit ScopedRequestTimeLimit(long seconds);
    ~ScopedRequestTimeLimit();
    ScopedRequestTimeLimit(const ScopedRequestTimeLimit&) = delete;
    ScopedRequestTimeLimit& operator=(const ScopedRequestTimeLimit&) = delete;

  private:
    long previous_;
};

// The overall bound of the requests this thread makes now, in seconds.
long requestTimeLimitSeconds();

// Whether a thread's requests share one open connection (the default); off, every request
// opens its own, for comparison.
void setConnectionReuse(bool reuse);
// Closes the connections this thread keeps open, if any (its own and those of its concurrent
// transfers).
void dropThreadConnection();

// What the transfers of both threads did since the start or the last reset, for benchmarks.
struct TransferCounts {
    int64_t connectionsOpened = 0; // new connections the transfers had to open
    int mostInFlight = 0;          // transfers under way at once, at most
    int64_t transfers = 0;
    int64_t bytesReceived = 0; // answer bytes as they came over the wire (compressed or not)
};
TransferCounts transferCounts();
void resetTransferCounts();

// A GET, or with a non-empty body a POST of the single form field "json". A POST goes out on a
// new connection: see httpRequestOnce.
HttpResponse httpRequest(const std::string& url, const std::string& body = {});
// A GET whose effect must not happen twice (an invoice): on a new connection, which libcurl
// never sends again by itself, as it does when a kept one dies before any answer.
HttpResponse httpRequestOnce(const std::string& url);

// The same GET with the answer written to an open file instead of memory, for answers as large
// as the catalogue; body stays empty. A write that fails fails the request, with fileError set.
// Once abandon is set, the transfer ends as failed, and quietly: nobody wants it any more.
HttpResponse httpRequestToFile(const std::string& url, std::FILE* file,
                               const std::atomic<bool>* abandon = nullptr);

// null for an answer shorter than two characters, the integer 1 for text that is not JSON,
// otherwise the root value.
Json::Value parseResponse(const HttpResponse& response);
// Whether a parsed answer is parseResponse's mark for text that is not JSON.
bool isNotJsonMarker(const Json::Value& parsed);

// Adds to the process's running count of downloaded file bytes, and gives the total.
int64_t countDownloadedBytes(size_t length);

enum class DownloadResult {
    Stored,
    Refused, // the service answered 4xx: it does not have the file
    Failed,  // transport failure or 5xx: worth trying again
    Busy,    // the service is busy (429, 503...): to be asked again, not before its Retry-After
};
// Downloads through path + ".tmp"; the file at path is replaced only by a complete answer
// whose status is below 400 and that begins with requiredPrefix (an error page answered with
// 200 is not the document).
// maxBytes: the answer's cap, 0 for maxFileBytes.
DownloadResult downloadFileResult(const std::string& url, const std::string& path,
                                  std::string_view requiredPrefix = {}, size_t maxBytes = 0);
bool downloadFile(const std::string& url, const std::string& path,
                  std::string_view requiredPrefix = {});

// The first bytes of every PDF, and of every BMP picture.
inline constexpr std::string_view pdfSignature = "%PDF-";
inline constexpr std::string_view bitmapSignature = "BM";
