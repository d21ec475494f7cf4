#include "sync/concurrent_transfers.h"

#include "core/activity_log.h"
#include "platform/file_sync.h"
#include "sync/curl_request.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

using MultiHandle = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;

// The thread's pool: the multi handle keeps the connections, the idle easy handles keep what
// libcurl learnt of the host (addresses, TLS sessions) between batches.
struct TransferPool {
    MultiHandle multi{nullptr, &curl_multi_cleanup};
    std::vector<CurlHandle> idle;
    // The last answer came over HTTP/2: the transfers go as streams of one connection, where
    // each costs a few bytes, not a connection of its own.
    bool multiplexed = false;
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

// Starts transfers while fewer than inFlight run and start(index, handle) accepts the next;
// finish(index, code, handle) is told as each ends, before its handle goes back to the pool.
// Once every one is started, a place left free while some are still under way goes to a
// request of startAside's, if it has one, whose end nobody is told of.
void runTransfers(size_t count, int inFlight,
                  const std::function<bool(size_t, CURL*, std::string&)>& start,
                  const std::function<void(size_t, CURLcode, CURL*)>& finish,
                  const std::function<bool(CURL*, std::string&)>& startAside = {}) {
    inFlight = std::max(1, inFlight);
    CURLM* const multi = poolMulti(inFlight);
    std::vector<std::unique_ptr<Running>> running;
    size_t next = 0;
    size_t ownRunning = 0;
    bool starting = true;
    bool asideLeft = static_cast<bool>(startAside);
    while (true) {
        while (running.size() < static_cast<size_t>(transfersAllowed(inFlight))) {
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
            CURL* const curl = transfer->handle.get();
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->detail);
            // Over TLS the service may offer HTTP/2: a new stream on the connection being
            // opened rather than one more connection. In clear, HTTP/1.1 is all there is, and
            // waiting would hold every transfer behind the first answer.
            if (transfer->url.starts_with("https://"))
                curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
            noteTransferStarted();
            curl_multi_add_handle(multi, curl);
            running.push_back(std::move(transfer));
        }
        if (running.empty()) {
            // The streams of an HTTP/2 batch leave a hundred handles, each with its buffers:
            // between batches as many are kept as connections may be open.
            std::vector<CurlHandle>& idle = threadPool().idle;
            if (idle.size() > static_cast<size_t>(inFlight))
                idle.erase(idle.begin() + inFlight, idle.end());
            return;
        }
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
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
            if (code == CURLE_OK) {
                long version = 0;
                curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
                threadPool().multiplexed = version >= CURL_HTTP_VERSION_2_0;
            }
            const auto at = std::find_if(running.begin(), running.end(),
                                         [curl](const auto& r) { return r->handle.get() == curl; });
            if (at == running.end())
                continue;
            if (!(*at)->retried && diedUnused(curl, code)) {
                (*at)->retried = true;
                curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
                noteTransferStarted();
                curl_multi_add_handle(multi, curl);
                continue;
            }
            std::unique_ptr<Running> done = std::move(*at);
            running.erase(at);
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
            // A download's sink rides along as the handle's private pointer: a file the disk
            // refused is not the service's failure.
            char* privateData = nullptr;
            curl_easy_getinfo(curl, CURLINFO_PRIVATE, &privateData);
            const auto* sink = reinterpret_cast<const FileSink*>(privateData);
            reportOutcome(curl, done->url, code, done->detail, sink ? sink->error : 0);
            if (done->index != asideIndex) {
                --ownRunning;
                finish(done->index, code, curl);
            }
            threadPool().idle.push_back(std::move(done->handle));
        }
        // A place that freed is filled at once: waiting for the next event of another transfer
        // would leave it idle for a good part of a round trip.
        if (stillRunning > 0 && !anyEnded)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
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
                         const std::function<std::optional<std::string>()>& nextAside) {
    std::function<bool(CURL*, std::string&)> startAside;
    if (nextAside)
        startAside = [&nextAside](CURL* curl, std::string& url) {
            std::optional<std::string> aside = nextAside();
            if (!aside)
                return false;
            url = std::move(*aside);
            prepareRequest(curl, url);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardAnswer);
            return true;
        };
    std::vector<HttpResponse> answers(urls.size());
    std::vector<BodySink> sinks(urls.size());
    const size_t maxBytes = transportLimits().maxBodyBytes;
    runTransfers(
        urls.size(), inFlight,
        [&](size_t i, CURL* curl, std::string& url) {
            url = urls[i];
            prepareRequest(curl, url);
            sinks[i] = BodySink{&answers[i].body, maxBytes};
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
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
                answer.body.push_back('\0');
            }
            if (finished)
                finished(i, answer);
        },
        startAside);
    return answers;
}

void downloadFilesConcurrently(const std::vector<FileDownload>& downloads, int inFlight,
                               const std::function<void(size_t)>& started,
                               const std::function<void(size_t, DownloadResult)>& finished,
                               const std::function<bool()>& keepStarting) {
    std::vector<File> files(downloads.size());
    std::vector<FileSink> sinks(downloads.size(), FileSink{nullptr, 0});
    std::vector<bool> opened(downloads.size(), false);
    const size_t maxBytes = transportLimits().maxFileBytes;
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
            sinks[i] = FileSink{files[i].get(), files[i] ? maxBytes : 0, true};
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
            finished(i, keepDownload(code, status, download.path + ".tmp", download.path,
                                     download.requiredPrefix, sink.error));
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
}
