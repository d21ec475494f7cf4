#pragma once

#include "sync/http_transport.h"

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Several requests to the service under way at once, on this thread: libcurl's multi
// interface over a pool of kept connections that belongs to the calling thread (the worker's
// pictures and item fetches never share it with the window's requests nor with the poll), at
// most `inFlight` connections to one host. Where the service speaks HTTP/2 they go as streams
// over one connection, sixteen for each of `inFlight` (at most 100). Each request is the same
// one httpRequest or downloadFileResult would send; one sent on a kept connection that turns
// out dead before a byte of answer goes again on a new one, so only requests that may arrive
// twice go this way (reads, acknowledgements).

// GETs answered in memory, as httpRequest answers them; in the order of urls. Their bodies
// together hold at most transportLimits().maxBatchBytes: past it an answer fails, and no
// further request is sent (those never sent are answered as failed). Once keepStarting() says
// no, no further request is sent either. finished(i) is
// told, on this thread, as soon as answer i is in (the answers arrive in any order). Once all
// of urls are under way, a place that frees while some are still awaited carries a GET of
// nextAside's whose answer nobody reads (an acknowledgement), while it gives one: what the
// caller waits for goes first, and the tail of the batch does not leave the link idle.
std::vector<HttpResponse> httpRequestsConcurrently(
    const std::vector<std::string>& urls, int inFlight,
    const std::function<void(size_t index, const HttpResponse& answer)>& finished = {},
    const std::function<std::optional<std::string>()>& nextAside = {},
    const std::function<bool()>& keepStarting = {});

struct FileDownload {
    std::string url;
    std::string path;
    std::string_view requiredPrefix;
    size_t maxBytes = 0; // the answer's cap; 0 for transportLimits().maxFileBytes
};

// Downloads as downloadFileResult does, several at once. started(i) is told as download i
// begins, finished(i, result, retryAfter) as it ends (retryAfter: the seconds a busy service
// asked for, if it did); both on this thread. Once keepStarting() says no, no further download
// begins and those under way are finished.
void downloadFilesConcurrently(const std::vector<FileDownload>& downloads, int inFlight,
                               const std::function<void(size_t index)>& started,
                               const std::function<void(size_t index, DownloadResult,
                                                        std::optional<int> retryAfter)>& finished,
                               const std::function<bool()>& keepStarting = {});

// How many transfers may be under way at once now: inFlight, or more over an HTTP/2
// connection once an answer came that way.
int transfersUnderWay(int inFlight);

// Closes the connections this thread's concurrent transfers keep open.
void dropThreadTransferPool();

// How many transfers this thread sends at once now, as the host's busy answers narrowed it.
int transferWindowSize();

// The two libcurl calls whose failure the loop must survive; tests replace them (the
// defaults are libcurl's own).
struct MultiCalls {
    CURLMcode (*addHandle)(CURLM*, CURL*);
    CURLMcode (*perform)(CURLM*, int*);
};
void setMultiCallsForTests(MultiCalls calls);
void restoreMultiCalls();
