// The HTTP client: a libcurl worker thread and main-thread delivery through the scheduler.
#include "engine/extensions/CCHttpClient.h"

#include <algorithm>
#include <string>
#include <utility>

#include <curl/curl.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScheduler.h"

namespace cc {

namespace {

// Plain outcome of one transfer, built on the worker; turned into a CCHttpResponse on the main
// thread.
struct TransferResult {
    bool succeeded = false;
    int responseCode = 0;
    std::string errorText;
    std::vector<char> body;
};

const long MAX_REDIRECTS = 5;
// Upper bound of one wait for network activity; wake-ups end it earlier.
const int MULTI_POLL_MS = 1000;

// The worker's copy of what one transfer needs.
struct TransferSettings {
    CCHttpRequest::HttpRequestType type = CCHttpRequest::kHttpUnkown;
    std::string url;
    std::vector<char> data;
    int timeoutForConnect = 0;
    int timeoutForRead = 0;
    std::size_t maxBodyBytes = 0;
};

TransferResult performTransfer(const TransferSettings& job, CURLM* multi,
                               std::atomic<bool>* abortFlag);

std::string bodyLimitText(std::size_t maxBodyBytes) {
    return "Response body exceeded the limit of " + std::to_string(maxBodyBytes) + " bytes";
}

struct BodySink {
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
        if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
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
std::once_flag s_curlInitOnce;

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
        auto* response = new CCHttpResponse(m_request);
        response->setSucceed(m_result.succeeded);
        response->setResponseCode(m_result.responseCode);
        response->setErrorBuffer(m_result.errorText);
        response->getResponseData()->swap(m_result.body);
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
    }
    return s_instance;
}

void CCHttpClient::destroyInstance() {
    CCHttpClient* client = s_instance;
    s_instance = nullptr;
    CC_SAFE_RELEASE(client);
}

CCHttpClient::CCHttpClient() {
    std::call_once(s_curlInitOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CCHttpClient::~CCHttpClient() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_abortTransfer = true;
    m_wake.notify_all();
    if (m_multi) {
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));  // safe from any thread
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_multi) {
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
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
    job.type = request->getRequestType();
    job.url = request->getUrl();
    job.data = request->getRequestData();
    job.timeoutForConnect = m_timeoutForConnect;
    job.timeoutForRead = m_timeoutForRead;
    job.maxBodyBytes = m_maxBodyBytes;
    job.scheduler = CCDirector::sharedDirector()->getScheduler();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(std::move(job));
        if (!m_worker.joinable()) {
            m_multi = curl_multi_init();
            m_worker = std::thread(&CCHttpClient::workerLoop, this);
        }
    }
    m_wake.notify_one();
}

void CCHttpClient::workerLoop() {
    for (;;) {
        TransferSettings job;
        CCScheduler* scheduler = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
            if (m_stopping) {
                return;
            }
            const Job& front = m_requests.front();
            job.type = front.type;
            job.url = front.url;
            job.data = front.data;
            job.timeoutForConnect = front.timeoutForConnect;
            job.timeoutForRead = front.timeoutForRead;
            job.maxBodyBytes = front.maxBodyBytes;
            scheduler = front.scheduler;
        }
        TransferResult result =
            performTransfer(job, static_cast<CURLM*>(m_multi), &m_abortTransfer);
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

TransferResult performTransfer(const TransferSettings& job, CURLM* multi,
                               std::atomic<bool>* abortFlag) {
    TransferResult result;
    const char* method = nullptr;
    switch (job.type) {
        case CCHttpRequest::kHttpGet:
            break;
        case CCHttpRequest::kHttpPost:
            method = "POST";
            break;
        case CCHttpRequest::kHttpPut:
            method = "PUT";
            break;
        case CCHttpRequest::kHttpDelete:
            method = "DELETE";
            break;
        default:
            result.errorText = "Unknown request type";
            return result;
    }

    CURL* curl = curl_easy_init();
    if (!curl) {
        result.errorText = "Could not create a transfer handle";
        return result;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    BodySink sink;
    sink.curl = curl;
    sink.maxBodyBytes = job.maxBodyBytes;

    curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    if (job.timeoutForConnect > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(job.timeoutForConnect));
    }
    if (job.timeoutForRead > 0) {
        // A stall (under 1 byte/s for this long) fails; a long but moving download does not.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(job.timeoutForRead));
    }
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkAbort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abortFlag);
    if (method) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
        if (job.type != CCHttpRequest::kHttpDelete || !job.data.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(job.data.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.data.empty() ? "" : job.data.data());
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    // Driven through the multi interface so that the shutdown can interrupt the wait for the
    // network at once (curl_multi_wakeup) instead of at the next progress callback.
    CURLcode code = CURLE_FAILED_INIT;
    if (multi && curl_multi_add_handle(multi, curl) == CURLM_OK) {
        int running = 1;
        while (!abortFlag->load()) {
            if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) {
                break;
            }
            curl_multi_poll(multi, nullptr, 0, MULTI_POLL_MS, nullptr);
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                code = message->data.result;
            }
        }
        if (abortFlag->load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
        }
        curl_multi_remove_handle(multi, curl);
    } else {
        code = curl_easy_perform(curl);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    result.responseCode = static_cast<int>(status);
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.errorText = bodyLimitText(job.maxBodyBytes);
        return result;
    }
    result.body = std::move(sink.body);
    if (code != CURLE_OK) {
        result.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        return result;
    }
    if (status != 200) {
        result.errorText = "HTTP status " + std::to_string(status);
        return result;
    }
    result.succeeded = true;
    return result;
}

}  // namespace

}  // namespace cc
