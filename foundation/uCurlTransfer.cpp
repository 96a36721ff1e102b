#include "uCurlTransfer.h"

#include <memory>

namespace {

constexpr int kPollMs = 100;

struct TCurlMultiDeleter {
    void operator()(CURLM* aMulti) const { curl_multi_cleanup(aMulti); }
};

} // namespace

CURLcode PerformTransfer(CURL* aHandle) {
    const std::unique_ptr<CURLM, TCurlMultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), aHandle) != CURLM_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    // Every perform runs the handle's state machine, which asks its progress function; the poll
    // returns at once when the handle's sockets or timers want it.
    int running = 1;
    CURLMcode state = CURLM_OK;
    while (running > 0 && state == CURLM_OK) {
        state = curl_multi_perform(multi.get(), &running);
        if (state == CURLM_OK && running > 0) {
            state = curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
        }
    }
    CURLcode result = state == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_RECV_ERROR;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == aHandle) {
            result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), aHandle);
    return result;
}
