// The HTTP client: a libcurl worker thread and main-thread delivery through the scheduler. libcurl
// is reached through the platform's table (platform/HttpLibrary.h), which the worker loads when the
// first request comes: never on the main thread, never at launch.
#include "engine/extensions/CCHttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include <curl/curl.h>

#include "engine/base/CCLog.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScheduler.h"
#include "engine/platform/EngineTeardown.h"
#include "platform/HttpLibrary.h"

namespace cc {

namespace {

// Plain outcome of one transfer, built on the worker; turned into a CCHttpResponse on the main
// thread.
struct TransferResult {
    bool succeeded = false;
    std::shared_ptr<void> decoded;
    int responseCode = 0;
    std::string errorText;
    std::vector<char> body;
    // Logged on the main thread when the response is delivered (the log's listener lives there).
    std::string logLine;
};

const long MAX_REDIRECTS = 5;
// Upper bound of one wait for network activity; wake-ups end it earlier.
const int MULTI_POLL_MS = 1000;
// Passes after which a view that has presented nothing (a window that started minimised, say)
// no longer holds the library's load back.
const int LIBRARY_GATE_PASSES = 30;

using TransferSettings = CCHttpClient::TransferSettings;

TransferResult performTransfer(const HttpLibrary& api, const TransferSettings& job, CURLM* multi,
                               std::atomic<bool>* abortFlag);

std::string bodyLimitText(std::size_t maxBodyBytes) {
    return "Response body exceeded the limit of " + std::to_string(maxBodyBytes) + " bytes";
}

struct BodySink {
    const HttpLibrary* library = nullptr;
    CURL* curl = nullptr;
    std::size_t maxBodyBytes = 0;
    bool tooLarge = false;
    std::vector<char> body;
};

size_t writeBody(char* bytes, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<BodySink*>(userData);
    const size_t length = size * count;
    if (sink->body.empty()) {
        curl_off_t announced = -1;
        if (sink->library->easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                        &announced) == CURLE_OK &&
            announced > 0 && static_cast<unsigned long long>(announced) > sink->maxBodyBytes) {
            sink->tooLarge = true;
            return 0;  // makes libcurl fail the transfer with CURLE_WRITE_ERROR
        }
    }
    if (length > sink->maxBodyBytes - sink->body.size()) {
        sink->tooLarge = true;
        return 0;
    }
    sink->body.insert(sink->body.end(), bytes, bytes + length);
    return length;
}

int checkAbort(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(userData)->load() ? 1 : 0;
}

CCHttpClient* s_instance = nullptr;

}  // namespace

// One response on its way to the main thread. It owns the client's reference on the request and
// gives it up exactly once, on the main thread: when delivered, when cancelled by the client's
// destruction, or when the scheduler destroys its queue without running it.
class CCHttpClient::Delivery {
public:
    Delivery(CCHttpRequest* request, TransferResult result)
        : m_request(request), m_result(std::move(result)) {}
    ~Delivery() { cancel(); }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    void deliver() {
        if (m_finished.exchange(true)) {
            return;
        }
        if (!m_result.logLine.empty()) {
            CCLog("%s", m_result.logLine.c_str());
        }
        auto* response = new CCHttpResponse(m_request);
        response->setSucceed(m_result.succeeded);
        response->setResponseCode(m_result.responseCode);
        response->setErrorBuffer(m_result.errorText);
        response->getResponseData()->swap(m_result.body);
        response->setDecodedBody(std::move(m_result.decoded));
        CCObject* target = m_request->getTarget();
        SEL_CallFuncND selector = m_request->getSelector();
        if (target && selector) {
            (target->*selector)(nullptr, response);
        }
        response->release();
        m_request->release();
    }

    void cancel() {
        if (!m_finished.exchange(true)) {
            m_request->release();
        }
    }

private:
    CCHttpRequest* m_request;
    TransferResult m_result;
    std::atomic<bool> m_finished{false};
};

CCHttpRequest::~CCHttpRequest() {
    CC_SAFE_RELEASE(m_pTarget);
}

void CCHttpRequest::setResponseCallback(CCObject* target, SEL_CallFuncND selector) {
    CC_SAFE_RETAIN(target);
    CC_SAFE_RELEASE(m_pTarget);
    m_pTarget = target;
    m_pSelector = selector;
}

CCHttpResponse::CCHttpResponse(CCHttpRequest* request) : m_pHttpRequest(request) {
    CC_SAFE_RETAIN(m_pHttpRequest);
}

CCHttpResponse::~CCHttpResponse() {
    CC_SAFE_RELEASE(m_pHttpRequest);
}

CCHttpClient* CCHttpClient::getInstance() {
    if (!s_instance) {
        s_instance = new CCHttpClient();
        // The director's purge stops the worker too (it delivers to the director's scheduler).
        RegisterTeardown(TeardownStage::kBackgroundWork, &CCHttpClient::destroyInstance);
    }
    return s_instance;
}

void CCHttpClient::destroyInstance() {
    CCHttpClient* client = s_instance;
    s_instance = nullptr;
    CC_SAFE_RELEASE(client);
}

CCHttpClient::CCHttpClient() : m_libraryGate(std::make_shared<LibraryGate>()) {
    m_libraryGate->client = this;
}

CCHttpClient::~CCHttpClient() {
    m_libraryGate->client = nullptr;  // a check still queued in the scheduler does nothing now
    void* multi = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        multi = m_multi;  // a worker that makes it later sees m_stopping before it waits on it
    }
    m_abortTransfer = true;
    m_wake.notify_all();
    if (multi) {
        m_library->multi_wakeup(static_cast<CURLM*>(multi));  // safe from any thread
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_multi) {
        m_library->multi_cleanup(static_cast<CURLM*>(m_multi));
        m_multi = nullptr;
    }
    // The worker is gone: what is left is touched by this (main) thread only.
    for (Job& job : m_requests) {
        job.request->release();
    }
    m_requests.clear();
    for (std::weak_ptr<Delivery>& pending : m_undelivered) {
        if (std::shared_ptr<Delivery> delivery = pending.lock()) {
            delivery->cancel();
        }
    }
    m_undelivered.clear();
}

void CCHttpClient::send(CCHttpRequest* request) {
    if (!request) {
        return;
    }
    request->retain();
    Job job;
    job.request = request;
    job.settings.type = request->getRequestType();
    job.settings.url = request->getUrl();
    job.settings.data = request->getRequestData();
    job.settings.timeoutForConnect = m_timeoutForConnect;
    job.settings.timeoutForRead = m_timeoutForRead;
    job.settings.timeoutForTransfer = m_timeoutForTransfer;
    job.settings.maxBodyBytes = m_maxBodyBytes;
    job.decoder = request->getBodyDecoder();
    job.scheduler = CCDirector::sharedDirector()->getScheduler();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(std::move(job));
        if (!m_worker.joinable()) {
            m_worker = std::thread(&CCHttpClient::workerLoop, this);
        }
    }
    m_wake.notify_one();
    allowLibraryOnceFramePresented();
}

void CCHttpClient::allowLibraryOnceFramePresented() {
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getOpenGLView() == nullptr || director->getPresentedFrames() > 0 ||
        m_libraryGate->checks >= LIBRARY_GATE_PASSES) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_libraryAllowed) {
                return;
            }
            m_libraryAllowed = true;
        }
        m_wake.notify_one();
        return;
    }
    if (m_libraryGate->queued) {
        return;
    }
    // Checked again at the start of each pass (a function queued while the scheduler runs its
    // queue waits for the next pass); the first pass after the first present lets the worker go.
    m_libraryGate->queued = true;
    ++m_libraryGate->checks;
    std::shared_ptr<LibraryGate> gate = m_libraryGate;
    director->getScheduler()->performFunctionInMainThread([gate] {
        gate->queued = false;
        if (gate->client != nullptr) {
            gate->client->allowLibraryOnceFramePresented();
        }
    });
}

void CCHttpClient::workerLoop() {
    for (;;) {
        TransferSettings settings;
        CCHttpRequest::BodyDecoder decoder;
        CCScheduler* scheduler = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Until libcurl is loaded, a request also waits for the load to be allowed.
            m_wake.wait(lock, [this] {
                return m_stopping ||
                       (!m_requests.empty() && (m_library != nullptr || m_libraryAllowed));
            });
            if (m_stopping) {
                return;
            }
            const Job& front = m_requests.front();
            settings = front.settings;
            decoder = front.decoder;
            scheduler = front.scheduler;
        }
        TransferResult result;
        if (m_library == nullptr) {
            // The first request (or the first since a failed load): libcurl is loaded here, on
            // this thread, so that neither the launch nor the main thread waits for it. A failed
            // load fails this request only; the next one tries again.
            std::string error;
            const HttpLibrary* library = LoadHttpLibrary(&error);
            CURLM* multi = library ? library->multi_init() : nullptr;
            if (library && !multi) {
                error = "Could not create libcurl's multi handle";
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (multi) {
                    m_library = library;
                    m_multi = multi;
                }
                if (m_stopping) {
                    return;  // the destructor cleans the multi handle up
                }
            }
            if (!multi) {
                result.errorText = error;
                result.logLine = "HTTP client: " + error + " (the request fails)";
            }
        }
        if (m_library != nullptr) {
            result = performTransfer(*m_library, settings, static_cast<CURLM*>(m_multi),
                                     &m_abortTransfer);
        }
        if (result.succeeded && decoder && !m_abortTransfer.load()) {
            result.decoded = decoder(result.body, m_abortTransfer);
        }
        std::shared_ptr<Delivery> delivery;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                return;  // the destructor releases the request still at the front
            }
            delivery = std::make_shared<Delivery>(m_requests.front().request, std::move(result));
            m_requests.pop_front();
            m_undelivered.erase(
                std::remove_if(m_undelivered.begin(), m_undelivered.end(),
                               [](const std::weak_ptr<Delivery>& d) { return d.expired(); }),
                m_undelivered.end());
            m_undelivered.push_back(delivery);
        }
        // Outside the lock: the scheduler takes its own lock, and a handler run under it may call
        // send(). The queued function holds the only strong reference, so the delivery ends on the
        // main thread whether it is run or destroyed unrun.
        scheduler->performFunctionInMainThread(
            [delivery = std::move(delivery)]() { delivery->deliver(); });
    }
}

namespace {

// The loopback addresses that must never go through a proxy, added to the user's own list.
const char* const LOOPBACK_NO_PROXY = "127.0.0.0/8,localhost,::1";

std::string noProxyList() {
    const char* own = std::getenv("no_proxy");
    if (own == nullptr || *own == '\0') {
        own = std::getenv("NO_PROXY");
    }
    if (own == nullptr || *own == '\0') {
        return LOOPBACK_NO_PROXY;
    }
    const std::string list = own;
    return list == "*" ? list : list + "," + LOOPBACK_NO_PROXY;
}

// One hop of a transfer: the outcome of libcurl, the status and, for a redirect, where it points.
struct Hop {
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string redirectUrl;
};

// Sets up one hop. A redirect is not followed by libcurl: the caller checks where it points first.
CURL* configureTransfer(const HttpLibrary& api, const TransferSettings& job, const std::string& url,
                        long timeLeftMs, BodySink* sink, char* errorBuffer,
                        std::atomic<bool>* abortFlag) {
    CURL* curl = api.easy_init();
    if (!curl) {
        return nullptr;
    }
    sink->library = &api;
    sink->curl = curl;
    sink->maxBodyBytes = job.maxBodyBytes;
    api.easy_setopt(curl, CURLOPT_URL, url.c_str());
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // An abort during a name lookup leaves the resolver's thread to finish on its own instead of
    // waiting for it: the shutdown never waits on a slow lookup.
    api.easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
#endif
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    api.easy_setopt(curl, CURLOPT_NOPROXY, noProxyList().c_str());
    if (job.timeoutForConnect > 0) {
        api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(job.timeoutForConnect));
    }
    if (job.timeoutForRead > 0) {
        // A stall (under 1 byte/s for this long) fails; a long but moving download does not.
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(job.timeoutForRead));
    }
    if (timeLeftMs > 0) {
        api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeLeftMs);
    }
    api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxBodyBytes));
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkAbort);
    api.easy_setopt(curl, CURLOPT_XFERINFODATA, abortFlag);
    if (job.type == CCHttpRequest::kHttpPost) {
        api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(job.data.size()));
        api.easy_setopt(curl, CURLOPT_POSTFIELDS, job.data.empty() ? "" : job.data.data());
    } else {
        api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    return curl;
}

// Performs one configured hop and cleans its handle up. Driven through the multi interface so
// that the shutdown can interrupt the wait for the network at once (curl_multi_wakeup) instead of
// at the next progress callback.
Hop runTransfer(const HttpLibrary& api, CURL* curl, CURLM* multi, std::atomic<bool>* abortFlag) {
    Hop hop;
    if (multi && api.multi_add_handle(multi, curl) == CURLM_OK) {
        int running = 1;
        while (!abortFlag->load()) {
            if (api.multi_perform(multi, &running) != CURLM_OK || running == 0) {
                break;
            }
            api.multi_poll(multi, nullptr, 0, MULTI_POLL_MS, nullptr);
        }
        int left = 0;
        while (CURLMsg* message = api.multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                hop.code = message->data.result;
            }
        }
        if (abortFlag->load()) {
            hop.code = CURLE_ABORTED_BY_CALLBACK;
        }
        api.multi_remove_handle(multi, curl);
    } else {
        hop.code = api.easy_perform(curl);
    }
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &hop.status);
    char* redirect = nullptr;
    if (api.easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
        hop.redirectUrl = redirect;
    }
    api.easy_cleanup(curl);
    return hop;
}

// Lower-case scheme and host and the port (the scheme's default when none is given) of an
// address; false when it cannot be parsed. A part the address lacks (a file address has no host)
// is left empty.
bool addressParts(const HttpLibrary& api, const std::string& url, std::string* scheme,
                  std::string* host, std::string* port) {
    CURLU* parsed = api.url();
    if (!parsed) {
        return false;
    }
    bool ok =
        api.url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    const CURLUPart parts[] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT};
    std::string* outs[] = {scheme, host, port};
    for (int i = 0; ok && i < 3; ++i) {
        char* text = nullptr;
        outs[i]->clear();
        if (api.url_get(parsed, parts[i], &text, i == 2 ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK) {
            ok = i > 0;
        } else {
            *outs[i] = text;
            std::transform(outs[i]->begin(), outs[i]->end(), outs[i]->begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            api.free(text);
        }
    }
    api.url_cleanup(parsed);
    return ok;
}

// Whether an address names a user or a password (http://user:secret@host/...); libcurl would
// send them as Authorization: Basic to wherever the redirect points.
bool hasUserInformation(const HttpLibrary& api, const std::string& url) {
    CURLU* parsed = api.url();
    if (!parsed) {
        return true;
    }
    bool found =
        api.url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK;
    const CURLUPart parts[] = {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS};
    for (CURLUPart part : parts) {
        char* text = nullptr;
        if (!found && api.url_get(parsed, part, &text, 0) == CURLUE_OK) {
            found = true;
        }
        api.free(text);
    }
    api.url_cleanup(parsed);
    return found;
}

// Why a redirect from `from` to `to` is not followed; empty when it may be.
std::string redirectRefusal(const HttpLibrary& api, const std::string& from,
                            const std::string& to) {
    std::string fromScheme, fromHost, fromPort, toScheme, toHost, toPort;
    if (!addressParts(api, to, &toScheme, &toHost, &toPort)) {
        return "Redirect to a malformed address refused";
    }
    if (hasUserInformation(api, to)) {
        return "Redirect to an address with user information refused";
    }
    if (toScheme != "http" && toScheme != "https") {
        return "Redirect to a " + toScheme + " address refused: only http and https are followed";
    }
    if (!addressParts(api, from, &fromScheme, &fromHost, &fromPort) || toHost.empty() ||
        fromHost != toHost || fromPort != toPort) {
        return "Redirect to another host or port refused: " + toHost + ":" + toPort;
    }
    return "";
}

// The verdict on the last hop: success only for a completed transfer with status 200.
TransferResult classifyTransfer(const HttpLibrary& api, const Hop& hop, BodySink* sink,
                                const char* errorBuffer, std::size_t maxBodyBytes) {
    TransferResult result;
    result.responseCode = static_cast<int>(hop.status);
    if (sink->tooLarge || hop.code == CURLE_FILESIZE_EXCEEDED) {
        result.errorText = bodyLimitText(maxBodyBytes);
        return result;
    }
    result.body = std::move(sink->body);
    if (hop.code != CURLE_OK) {
        result.errorText = errorBuffer[0] ? errorBuffer : api.easy_strerror(hop.code);
        return result;
    }
    if (hop.status != 200) {
        result.errorText = "HTTP status " + std::to_string(hop.status);
        return result;
    }
    result.succeeded = true;
    return result;
}

TransferResult performTransfer(const HttpLibrary& api, const TransferSettings& job, CURLM* multi,
                               std::atomic<bool>* abortFlag) {
    TransferResult result;
    if (job.type != CCHttpRequest::kHttpGet && job.type != CCHttpRequest::kHttpPost) {
        result.errorText = "Unknown request type";
        return result;
    }
    using Clock = std::chrono::steady_clock;
    const bool limited = job.timeoutForTransfer > 0.0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(limited ? job.timeoutForTransfer : 0.0));
    std::string url = job.url;
    for (long redirects = 0;; ++redirects) {
        long timeLeftMs = 0;
        if (limited) {
            timeLeftMs = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count());
            if (timeLeftMs <= 0) {
                result.errorText = "The transfer did not complete within " +
                                   std::to_string(job.timeoutForTransfer) + " s";
                return result;
            }
        }
        char errorBuffer[CURL_ERROR_SIZE] = {0};
        BodySink sink;
        CURL* curl = configureTransfer(api, job, url, timeLeftMs, &sink, errorBuffer, abortFlag);
        if (!curl) {
            result.errorText = "Could not create a transfer handle";
            return result;
        }
        const Hop hop = runTransfer(api, curl, multi, abortFlag);
        const bool redirected = hop.code == CURLE_OK && hop.status >= 300 && hop.status < 400 &&
                                !hop.redirectUrl.empty();
        if (!redirected) {
            return classifyTransfer(api, hop, &sink, errorBuffer, job.maxBodyBytes);
        }
        result.responseCode = static_cast<int>(hop.status);
        if (redirects == MAX_REDIRECTS) {
            result.errorText =
                "Too many redirects: more than " + std::to_string(MAX_REDIRECTS) + " followed";
            return result;
        }
        result.errorText = redirectRefusal(api, url, hop.redirectUrl);
        if (!result.errorText.empty()) {
            return result;
        }
        url = hop.redirectUrl;
    }
}

}  // namespace

}  // namespace cc
