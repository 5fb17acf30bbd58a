// HTTP on libcurl: one worker thread performs the transfers in order; each response is delivered
// on the main thread through the director's scheduler, at the start of the next frame, by calling
// the request's target with (null sender, response). Success = the transfer completed and the
// status is 200; everything else is a failure with an error text. The client holds a reference on
// each request (and so on its target) until the response has been delivered or dropped.
// Redirects are followed only to the same host and port, over http or https, never to an address
// with user information (user:password@). The standard proxy
// variables apply to remote hosts; loopback addresses are always reached directly.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/CCObject.h"

namespace cc {

class CCScheduler;
struct HttpLibrary;

class CCHttpRequest : public CCObject {
public:
    enum HttpRequestType {
        kHttpGet = 0,
        kHttpPost,
        kHttpUnkown,
    };
    // Turns a successful response's body into something of the caller's own (a decoded picture,
    // say) on the worker thread, so that the main thread never waits for that work. It runs
    // outside every engine object: it must not touch a CCObject that the main thread uses.
    // `cancelled` becomes true when the client shuts down (the result is dropped then): a decoder
    // whose work may take long checks it often (CCImage::setCancelFlag does) and returns soon
    // after, since the shutdown waits for it. It lives until the decoder has returned.
    typedef std::function<std::shared_ptr<void>(const std::vector<char>& body,
                                                const std::atomic<bool>& cancelled)>
        BodyDecoder;
    CCHttpRequest() {}
    ~CCHttpRequest() override;  // releases the target

    void setRequestType(HttpRequestType type) { m_requestType = type; }
    HttpRequestType getRequestType() const { return m_requestType; }
    void setUrl(const char* url) { m_url = url ? url : ""; }
    const char* getUrl() const { return m_url.c_str(); }
    void setRequestData(const char* data, unsigned int length) {
        m_data.assign(data, data + length);
    }
    const std::vector<char>& getRequestData() const { return m_data; }
    void setTag(const char* tag) { m_tag = tag ? tag : ""; }
    const char* getTag() const { return m_tag.c_str(); }
    // Retains the target until the request is destroyed.
    void setResponseCallback(CCObject* target, SEL_CallFuncND selector);
    CCObject* getTarget() const { return m_pTarget; }
    SEL_CallFuncND getSelector() const { return m_pSelector; }
    // Run on the worker after a successful transfer; its result reaches the handler through
    // CCHttpResponse::getDecodedBody().
    void setBodyDecoder(BodyDecoder decoder) { m_bodyDecoder = std::move(decoder); }
    const BodyDecoder& getBodyDecoder() const { return m_bodyDecoder; }

private:
    HttpRequestType m_requestType = kHttpUnkown;
    std::string m_url;
    std::vector<char> m_data;
    std::string m_tag;
    CCObject* m_pTarget = nullptr;
    SEL_CallFuncND m_pSelector = nullptr;
    BodyDecoder m_bodyDecoder;
};

class CCHttpResponse : public CCObject {
public:
    explicit CCHttpResponse(CCHttpRequest* request);  // retains the request
    ~CCHttpResponse() override;
    CCHttpRequest* getHttpRequest() const { return m_pHttpRequest; }
    bool isSucceed() const { return m_succeed; }
    std::vector<char>* getResponseData() { return &m_responseData; }
    // The HTTP status of the final answer, also on failure; 0 when no status was received.
    int getResponseCode() const { return m_responseCode; }
    // Empty on success; the transport error, "HTTP status N" or the size-limit text otherwise.
    const char* getErrorBuffer() const { return m_errorBuffer.c_str(); }
    // What the request's body decoder made of the body; null without a decoder or on failure.
    const std::shared_ptr<void>& getDecodedBody() const { return m_decodedBody; }

    void setSucceed(bool value) { m_succeed = value; }
    void setResponseCode(int code) { m_responseCode = code; }
    void setErrorBuffer(const std::string& text) { m_errorBuffer = text; }
    void setDecodedBody(std::shared_ptr<void> decoded) { m_decodedBody = std::move(decoded); }

private:
    CCHttpRequest* m_pHttpRequest;
    bool m_succeed = false;
    std::vector<char> m_responseData;
    int m_responseCode = 0;
    std::string m_errorBuffer;
    std::shared_ptr<void> m_decodedBody;
};

class CCHttpClient : public CCObject {
public:
    static CCHttpClient* getInstance();
    // Stops the worker (an ongoing transfer is aborted and an ongoing body decode cancelled, both
    // promptly; the worker has ended when this returns), drops undelivered responses without
    // calling their targets, and releases every request. Never hangs. Harmless when there
    // is no client; the next getInstance() makes a new one. Main thread only, and before the
    // director (whose scheduler receives the responses) is purged.
    static void destroyInstance();

    // Retains the request and queues it; the worker starts on the first call and loads libcurl
    // there, once the first frame is on the screen (a library that cannot be loaded fails the
    // request with an error text and a log line saying why; the next request tries again). The
    // request's address, type, data and the client's settings are taken now: later changes do not
    // apply.
    void send(CCHttpRequest* request);

    void setTimeoutForConnect(int seconds) { m_timeoutForConnect = seconds; }
    int getTimeoutForConnect() const { return m_timeoutForConnect; }
    void setTimeoutForRead(int seconds) { m_timeoutForRead = seconds; }
    int getTimeoutForRead() const { return m_timeoutForRead; }
    // An attempt that has not completed this long after it started fails, however steadily the
    // bytes arrive (redirects included). Fractions of a second are kept.
    void setTimeoutForTransfer(double seconds) { m_timeoutForTransfer = seconds; }
    double getTimeoutForTransfer() const { return m_timeoutForTransfer; }
    // A body larger than this fails with an error text saying so.
    void setMaxBodyBytes(std::size_t bytes) { m_maxBodyBytes = bytes; }
    std::size_t getMaxBodyBytes() const { return m_maxBodyBytes; }

    // What the worker needs for one transfer, copied on the main thread at send time.
    struct TransferSettings {
        CCHttpRequest::HttpRequestType type = CCHttpRequest::kHttpUnkown;
        std::string url;
        std::vector<char> data;
        int timeoutForConnect = 0;
        int timeoutForRead = 0;
        double timeoutForTransfer = 0.0;
        std::size_t maxBodyBytes = 0;
    };

private:
    // One queued request, so that the worker never touches a CCObject. `request` carries the
    // client's reference; only the main thread releases it.
    struct Job {
        CCHttpRequest* request = nullptr;
        TransferSettings settings;
        CCHttpRequest::BodyDecoder decoder;
        CCScheduler* scheduler = nullptr;
    };
    class Delivery;

    // The main thread's check whether the worker may load libcurl, queued in the scheduler; it
    // outlives the client and then does nothing. Main thread only.
    struct LibraryGate {
        CCHttpClient* client = nullptr;
        bool queued = false;
        int checks = 0;
    };

    CCHttpClient();
    ~CCHttpClient() override;
    void workerLoop();
    // Lets the worker load libcurl once the director's first frame is on the screen (at once
    // without a view, when one has been presented, or after a few passes that presented
    // nothing): loading it (some 30 libraries mapped and bound) beside the first frame delayed
    // that frame by about as long as the load takes. A request made before then is queued at
    // once and transferred after it.
    void allowLibraryOnceFramePresented();

    int m_timeoutForConnect = 30;
    int m_timeoutForRead = 60;
    double m_timeoutForTransfer = 120.0;
    std::size_t m_maxBodyBytes = 16u * 1024u * 1024u;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex. The front job stays queued while it is being transferred, so that a
    // shutdown in the middle still finds (and releases) its request.
    std::deque<Job> m_requests;
    bool m_stopping = false;
    bool m_libraryAllowed = false;  // guarded by m_mutex
    std::shared_ptr<LibraryGate> m_libraryGate;
    // Responses handed to the scheduler but not yet run; cancelled (request released, target not
    // called) when the client is destroyed first. Guarded by m_mutex.
    std::vector<std::weak_ptr<Delivery>> m_undelivered;
    // Set at shutdown to end the worker's ongoing work: checked by libcurl's progress callback
    // (which aborts the transfer) and handed to the body decoder as its cancel flag.
    std::atomic<bool> m_abortTransfer{false};
    // libcurl's functions and the worker's multi handle (CURLM*), both set by the worker under
    // m_mutex once the library is loaded (null until then); the handle is cleaned up after the
    // worker has been joined, and the shutdown wakes its wait so that an abort takes effect at
    // once.
    const HttpLibrary* m_library = nullptr;
    void* m_multi = nullptr;
    std::thread m_worker;
};

}  // namespace cc
