#include "sync/concurrent_transfers.h"

#include "core/activity_log.h"
#include "platform/file_sync.h"
#include "sync/busy_answer.h"
#include "sync/curl_request.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using MultiHandle = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;

// The thread's pool: the multi handle keeps the connections, the idle easy handles keep what
// libcurl learnt of the host (addresses, TLS sessions) between batches.
struct TransferPool {
    MultiHandle multi{nullptr, &curl_multi_cleanup};
    std::vector<CurlHandle> idle;
    // The last answer came over HTTP/2: the transfers go as streams of one connection, where
    // each costs a few bytes, not a connection of its own.
    bool multiplexed = false;
    // How many of those the host takes now.
    TransferWindow window{1};
};

TransferPool& threadPool() {
    thread_local TransferPool pool;
    return pool;
}

// Streams in flight over one HTTP/2 connection for each transfer the setting allows: with the
// service 50 ms away, six at once would leave the connection idle most of the time. 100 is the
// fewest streams HTTP/2 asks a server to accept at once.
constexpr int streamsPerTransfer = 16;
constexpr int mostStreams = 100;

int transfersAllowed(int inFlight) {
    if (!threadPool().multiplexed)
        return inFlight;
    return std::min(mostStreams, inFlight * streamsPerTransfer);
}

CURLM* poolMulti(int inFlight) {
    TransferPool& pool = threadPool();
    if (!pool.multi) {
        initCurl();
        pool.multi.reset(curl_multi_init());
        if (!pool.multi)
            curlUnusable();
        curl_multi_setopt(pool.multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    }
    curl_multi_setopt(pool.multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(inFlight));
    curl_multi_setopt(pool.multi.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(inFlight));
    return pool.multi.get();
}

CurlHandle takeHandle() {
    TransferPool& pool = threadPool();
    if (pool.idle.empty()) {
        CurlHandle handle = newCurlHandle();
        if (!handle)
            curlUnusable();
        return handle;
    }
    CurlHandle handle = std::move(pool.idle.back());
    pool.idle.pop_back();
    curl_easy_reset(handle.get());
    return handle;
}

// One transfer under way: its handle and the buffer libcurl writes its error into.
struct Running {
    CurlHandle handle{nullptr, &curl_easy_cleanup};
    size_t index = 0;
    std::string url;
    bool retried = false;
    int busyAnswers = 0;        // busy answers it got in this batch
    unsigned windowEpoch = 0;   // the window's halvings when it was sent
    Clock::time_point sendAt{}; // held after a busy answer: not sent again before this
    char detail[CURL_ERROR_SIZE] = "";
};

// A kept connection the service closed while it sat idle (web servers do after a few seconds)
// fails the first request sent on it before a byte of answer comes: that request never reached
// the service, and goes again on a new connection, as a browser sends it.
bool diedUnused(CURL* curl, CURLcode code) {
    if (code != CURLE_SEND_ERROR && code != CURLE_RECV_ERROR && code != CURLE_GOT_NOTHING)
        return false;
    long connects = 0;
    long headerBytes = 0;
    curl_off_t bodyBytes = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &headerBytes);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bodyBytes);
    return connects == 0 && headerBytes == 0 && bodyBytes == 0;
}

constexpr size_t asideIndex = static_cast<size_t>(-1);

// A busy answer whose Retry-After is short is waited for within the batch, while the others
// go on at the smaller window; twice at most, then the caller is told and pauses.
constexpr int busyAnswersHeld = 2;
constexpr int heldAtMostSeconds = 2;

MultiCalls multiCalls{curl_multi_add_handle, curl_multi_perform};

// Starts transfers while fewer than the window allows run and start(index, handle) accepts the
// next; finish(index, code, handle) is told as each ends, before its handle goes back to the
// pool. Once every one is started, a place left free while some are still under way goes to a
// request of startAside's, if it has one, whose end nobody is told of (startAside is given the
// url to send again after a busy answer, an empty one for a new request).
void runTransfers(size_t count, int inFlight,
                  const std::function<bool(size_t, CURL*, std::string&)>& start,
                  const std::function<void(size_t, CURLcode, CURL*)>& finish,
                  const std::function<bool(CURL*, std::string&)>& startAside = {}) {
    inFlight = std::max(1, inFlight);
    CURLM* const multi = poolMulti(inFlight);
    TransferWindow& window = threadPool().window;
    std::vector<std::unique_ptr<Running>> running;
    std::vector<std::unique_ptr<Running>> held; // busy, waiting to go again
    size_t next = 0;
    size_t ownRunning = 0; // own transfers under way or held
    bool starting = true;
    bool asideLeft = static_cast<bool>(startAside);
    const auto ended = [&](std::unique_ptr<Running> done, CURLcode code) {
        CURL* const curl = done->handle.get();
        if (done->index != asideIndex) {
            --ownRunning;
            finish(done->index, code, curl);
        }
        threadPool().idle.push_back(std::move(done->handle));
    };
    const auto launch = [&](std::unique_ptr<Running> transfer) {
        CURL* const curl = transfer->handle.get();
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->detail);
        // Over TLS the service may offer HTTP/2: a new stream on the connection being
        // opened rather than one more connection. In clear, HTTP/1.1 is all there is, and
        // waiting would hold every transfer behind the first answer.
        if (transfer->url.starts_with("https://"))
            curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
        transfer->windowEpoch = window.epoch();
        if (multiCalls.addHandle(multi, curl) != CURLM_OK) {
            // Never under way: failed at once, not left "running" for a loop to wait on.
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
            ended(std::move(transfer), CURLE_FAILED_INIT);
            return;
        }
        noteTransferStarted();
        running.push_back(std::move(transfer));
    };
    while (true) {
        window.setLimit(transfersAllowed(inFlight));
        while (running.size() < static_cast<size_t>(window.size())) {
            const auto now = Clock::now();
            const auto due = std::find_if(held.begin(), held.end(),
                                          [now](const auto& h) { return h->sendAt <= now; });
            if (due != held.end()) {
                std::unique_ptr<Running> again = std::move(*due);
                held.erase(due);
                // Not reset: its busy answer stays readable until the request goes again.
                CURL* const curl = again->handle.get();
                const bool accepted = again->index != asideIndex
                                          ? starting && start(again->index, curl, again->url)
                                          : startAside(curl, again->url);
                if (!accepted) {
                    // No longer wanted: the caller hears of its busy answer.
                    if (again->index != asideIndex)
                        starting = false;
                    ended(std::move(again), CURLE_OK);
                    continue;
                }
                launch(std::move(again));
                continue;
            }
            const bool own = starting && next < count;
            if (!own && !(asideLeft && ownRunning > 0))
                break;
            auto transfer = std::make_unique<Running>();
            transfer->handle = takeHandle();
            transfer->index = own ? next++ : asideIndex;
            const bool accepted =
                own ? start(transfer->index, transfer->handle.get(), transfer->url)
                    : startAside(transfer->handle.get(), transfer->url);
            if (!accepted) {
                (own ? starting : asideLeft) = false;
                threadPool().idle.push_back(std::move(transfer->handle));
                continue;
            }
            ownRunning += own ? 1 : 0;
            launch(std::move(transfer));
        }
        if (!starting) {
            // Held ones are not sent again once the caller stops: it hears of their busy
            // answers (their handles still hold them).
            for (auto& h : held)
                if (h->index != asideIndex)
                    ended(std::move(h), CURLE_OK);
            std::erase_if(held, [](const auto& h) { return !h || h->index != asideIndex; });
        }
        if (running.empty() && held.empty()) {
            // The streams of an HTTP/2 batch leave a hundred handles, each with its buffers:
            // between batches as many are kept as connections may be open.
            std::vector<CurlHandle>& idle = threadPool().idle;
            if (idle.size() > static_cast<size_t>(inFlight))
                idle.erase(idle.begin() + inFlight, idle.end());
            return;
        }
        int stillRunning = 0;
        if (const CURLMcode performed = multiCalls.perform(multi, &stillRunning);
            performed != CURLM_OK) {
            // libcurl cannot go on with these transfers: each fails, none is waited for.
            std::fprintf(stderr, "curl_multi_perform: %s\n", curl_multi_strerror(performed));
            for (auto& r : running) {
                curl_multi_remove_handle(multi, r->handle.get());
                noteTransferEnded();
                curl_easy_setopt(r->handle.get(), CURLOPT_ERRORBUFFER, nullptr);
                ended(std::move(r), CURLE_FAILED_INIT);
            }
            running.clear();
            for (auto& h : held)
                ended(std::move(h), CURLE_OK);
            held.clear();
            starting = false;
            asideLeft = false;
            continue;
        }
        int queued = 0;
        bool anyEnded = false;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            anyEnded = true;
            CURL* const curl = message->easy_handle;
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, curl);
            noteTransferEnded();
            long status = 0;
            if (code == CURLE_OK) {
                long version = 0;
                curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
                threadPool().multiplexed = version >= CURL_HTTP_VERSION_2_0;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            }
            const auto at = std::find_if(running.begin(), running.end(),
                                         [curl](const auto& r) { return r->handle.get() == curl; });
            if (at == running.end())
                continue;
            if (!(*at)->retried && diedUnused(curl, code)) {
                (*at)->retried = true;
                curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
                if (multiCalls.addHandle(multi, curl) == CURLM_OK) {
                    noteTransferStarted();
                    continue;
                }
            }
            std::unique_ptr<Running> done = std::move(*at);
            running.erase(at);
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
            const bool busy = code == CURLE_OK && isBusyStatus(status);
            if (busy || code == CURLE_OPERATION_TIMEDOUT)
                window.busy(done->windowEpoch);
            else if (code == CURLE_OK && status < 500)
                window.good();
            // A download's sink rides along as the handle's private pointer: a file the disk
            // refused is not the service's failure.
            char* privateData = nullptr;
            curl_easy_getinfo(curl, CURLINFO_PRIVATE, &privateData);
            const auto* sink = reinterpret_cast<const FileSink*>(privateData);
            reportOutcome(curl, done->url, code, done->detail, sink ? sink->error : 0);
            if (busy) {
                const int pause = busyPauseSeconds(retryAfterOf(curl));
                if (++done->busyAnswers <= busyAnswersHeld && pause <= heldAtMostSeconds &&
                    (done->index == asideIndex || starting)) {
                    done->sendAt = Clock::now() + std::chrono::seconds(pause);
                    held.push_back(std::move(done));
                    continue;
                }
            }
            ended(std::move(done), code);
        }
        // A place that freed is filled at once: waiting for the next event of another transfer
        // would leave it idle for a good part of a round trip. Nothing under way but busy
        // requests held: the wait is until the first may go again.
        if (!anyEnded && (stillRunning > 0 || running.empty())) {
            int waitMs = 100;
            if (!held.empty() && running.size() < static_cast<size_t>(window.size())) {
                const auto first =
                    std::min_element(held.begin(), held.end(), [](const auto& a, const auto& b) {
                        return a->sendAt < b->sendAt;
                    });
                const auto untilFirst = std::chrono::duration_cast<std::chrono::milliseconds>(
                    (*first)->sendAt - Clock::now());
                waitMs = static_cast<int>(
                    std::clamp<int64_t>(untilFirst.count(), 1, running.empty() ? 60000 : 100));
            }
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
    }
}

size_t discardAnswer(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

std::vector<HttpResponse>
httpRequestsConcurrently(const std::vector<std::string>& urls, int inFlight,
                         const std::function<void(size_t, const HttpResponse&)>& finished,
                         const std::function<std::optional<std::string>()>& nextAside,
                         const std::function<bool()>& keepStarting) {
    std::function<bool(CURL*, std::string&)> startAside;
    if (nextAside)
        startAside = [&nextAside](CURL* curl, std::string& url) {
            if (url.empty()) {
                std::optional<std::string> aside = nextAside();
                if (!aside)
                    return false;
                url = std::move(*aside);
            }
            prepareRequest(curl, url);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardAnswer);
            return true;
        };
    // Until it is answered, a request counts as one that got no answer.
    std::vector<HttpResponse> answers(urls.size(), HttpResponse{true, {}, 0, 0});
    std::vector<BodySink> sinks(urls.size());
    const TransportLimits limits = transportLimits();
    size_t batchBytes = 0;
    runTransfers(
        urls.size(), inFlight,
        [&](size_t i, CURL* curl, std::string& url) {
            if ((keepStarting && !keepStarting()) || batchBytes >= limits.maxBatchBytes)
                return false;
            url = urls[i];
            prepareRequest(curl, url);
            answers[i].body.clear(); // a busy answer before, when it goes again
            sinks[i] =
                BodySink{&answers[i].body, limits.maxBodyBytes, &batchBytes, limits.maxBatchBytes};
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sinks[i]);
            return true;
        },
        [&](size_t i, CURLcode code, CURL* curl) {
            HttpResponse& answer = answers[i];
            if (code != CURLE_OK) {
                answer.failed = true;
                answer.body.clear();
            } else {
                answer.failed = false;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
                answer.retryAfterSeconds = retryAfterOf(curl);
                answer.body.push_back('\0');
            }
            if (finished)
                finished(i, answer);
        },
        startAside);
    return answers;
}

void downloadFilesConcurrently(
    const std::vector<FileDownload>& downloads, int inFlight,
    const std::function<void(size_t)>& started,
    const std::function<void(size_t, DownloadResult, std::optional<int>)>& finished,
    const std::function<bool()>& keepStarting) {
    std::vector<File> files(downloads.size());
    std::vector<FileSink> sinks(downloads.size(), FileSink{nullptr, 0});
    const size_t fileCap = transportLimits().maxFileBytes;
    runTransfers(
        downloads.size(), inFlight,
        [&](size_t i, CURL* curl, std::string& url) {
            if (keepStarting && !keepStarting())
                return false;
            const FileDownload& download = downloads[i];
            if (started)
                started(i);
            logMessage("Descargando archivo: " + download.path + "\r\n");
            url = download.url;
            prepareRequest(curl, url);
            files[i].reset(std::fopen((download.path + ".tmp").c_str(), "wb"));
            // A file that cannot be written fails the transfer at its first byte.
            const size_t cap = download.maxBytes > 0 ? download.maxBytes : fileCap;
            sinks[i] = FileSink{files[i].get(), files[i] ? cap : 0, true};
            if (!files[i])
                sinks[i].error = errno != 0 ? errno : EIO;
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToFile);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sinks[i]);
            curl_easy_setopt(curl, CURLOPT_PRIVATE, &sinks[i]);
            return true;
        },
        [&](size_t i, CURLcode code, CURL* curl) {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            FileSink& sink = sinks[i];
            if (files[i] && code == CURLE_OK && !syncToDisk(files[i].get()) && sink.error == 0)
                sink.error = errno != 0 ? errno : EIO;
            if (!files[i] || sink.error != 0)
                code = CURLE_WRITE_ERROR;
            files[i].reset();
            const FileDownload& download = downloads[i];
            const DownloadResult result =
                keepDownload(code, status, download.path + ".tmp", download.path,
                             download.requiredPrefix, sink.error);
            finished(i, result, result == DownloadResult::Busy ? retryAfterOf(curl) : std::nullopt);
        });
}

int transfersUnderWay(int inFlight) {
    return transfersAllowed(std::max(1, inFlight));
}

void dropThreadTransferPool() {
    TransferPool& pool = threadPool();
    pool.idle.clear();
    pool.multi.reset();
    pool.multiplexed = false;
    pool.window = TransferWindow{1};
}

int transferWindowSize() {
    return threadPool().window.size();
}

void setMultiCallsForTests(MultiCalls calls) {
    multiCalls = calls;
}

void restoreMultiCalls() {
    multiCalls = MultiCalls{curl_multi_add_handle, curl_multi_perform};
}
