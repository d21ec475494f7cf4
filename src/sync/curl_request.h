#pragma once

// What every request to the service shares, whether it runs alone (http_transport) or among
// others (concurrent_transfers): its options, the sinks its answer goes to, and how its
// outcome is told. For the sync layer only.

#include "sync/http_transport.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// libcurl's global state, set up once for the process.
void initCurl();
// A new handle (libcurl initialised at the first one); none when libcurl cannot make one.
CurlHandle newCurlHandle();
// Ends the process: without libcurl nothing can work.
[[noreturn]] void curlUnusable();

// The URL, the time bounds, the certificate authority and the encodings the answer may come
// in: libcurl's own list, decompressed before any sink sees a byte.
void prepareRequest(CURL* curl, const std::string& url);

// Tells the outcome of a finished transfer: a failure says why on standard error and, once per
// cause, in the log; the outcome feeds the status line and the transfer counts. An answer the
// disk would not take (writeError, an errno) is no failure of the service: the caller tells it.
void reportOutcome(CURL* curl, const std::string& url, CURLcode code, const char* detail,
                   int writeError = 0);

// Brackets every transfer, for the highest number in flight at once.
void noteTransferStarted();
void noteTransferEnded();

// What the answer's Retry-After asks for, in seconds (sync/busy_answer), if it has one.
std::optional<int> retryAfterOf(CURL* curl);

// An answer in memory, refused past maxBytes of decompressed text, and past maxBatchBytes of
// what all the answers of its batch hold together (batchBytes, shared; none when null).
struct BodySink {
    std::string* body;
    size_t maxBytes;
    size_t* batchBytes = nullptr;
    size_t maxBatchBytes = 0;
};
size_t appendToBody(char* data, size_t size, size_t count, void* userdata);

// An answer written to a file, refused past maxBytes of decompressed text; with logProgress
// each piece adds to the downloaded bytes the log shows. error is why the disk refused a
// write (an errno; 0 while it takes them).
struct FileSink {
    std::FILE* file;
    size_t maxBytes;
    bool logProgress = false;
    size_t written = 0;
    int error = 0;
};
size_t appendToFile(char* data, size_t size, size_t count, void* userdata);

// Keeps a download written to temporary as path when it is complete, below 400 and begins with
// requiredPrefix; otherwise removes it (Busy for an answer of a busy service). Logs the outcome. A
// file the disk refused (fileError, an errno) is told to core/disk_health and fails, to be tried
// again once the disk takes it.
DownloadResult keepDownload(CURLcode code, long status, const std::string& temporary,
                            const std::string& path, std::string_view requiredPrefix,
                            int fileError = 0);
