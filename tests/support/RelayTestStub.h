// The maker's mail relay as the tests see it: the "send_mail.php" script on a local cpp-httplib
// server. It records every post as it came (raw body and the fields as a form parser reads them)
// and answers with the scripted status and reply, a few bytes at a time, so the reply reaches the
// client in many pieces.
#pragma once

#include "HttpTestPeers.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the relay received in one request.
struct TRelayPost {
    std::string Path;
    std::string ContentType;
    std::string Body;
    httplib::Params Fields; // the body as the relay's form parser reads it
};

class TRelayStub {
public:
    // Adds the script to aServer, which the caller starts afterwards.
    explicit TRelayStub(TLocalHttpServer& aServer) {
        aServer.Server().Post(
            "/send_mail.php", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                const TRelayPost post{aRequest.path, aRequest.get_header_value("Content-Type"), aRequest.body,
                                      aRequest.params};
                std::function<void(const TRelayPost&)> onPost;
                {
                    const std::lock_guard lock(fMutex);
                    onPost = fOnPost;
                }
                // Called before the post counts as received, so a test that waits for the post
                // finds what the hook saw.
                if (onPost) {
                    onPost(post);
                }
                std::string reply;
                {
                    const std::lock_guard lock(fMutex);
                    fPosts.push_back(post);
                    aResponse.status = fStatus;
                    reply = fReply;
                }
                aResponse.set_chunked_content_provider(
                    "text/xml", [reply](size_t aOffset, httplib::DataSink& aSink) {
                        if (aOffset >= reply.size()) {
                            aSink.done();
                            return true;
                        }
                        const std::size_t piece = std::min<std::size_t>(3, reply.size() - aOffset);
                        if (aOffset % 30 == 0) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                        return aSink.write(reply.data() + aOffset, piece);
                    });
            });
    }

    void Answer(int aStatus, const std::string& aReply) {
        const std::lock_guard lock(fMutex);
        fStatus = aStatus;
        fReply = aReply;
    }
    // Runs on the server's thread for every post, before it is answered.
    void SetOnPost(std::function<void(const TRelayPost&)> aOnPost) {
        const std::lock_guard lock(fMutex);
        fOnPost = std::move(aOnPost);
    }
    std::vector<TRelayPost> Posts() {
        const std::lock_guard lock(fMutex);
        return fPosts;
    }

private:
    std::mutex fMutex;
    int fStatus = 200;
    std::string fReply = R"(<?xml version="1.0"?><response status="ok" msg="sent"/>)";
    std::function<void(const TRelayPost&)> fOnPost;
    std::vector<TRelayPost> fPosts;
};
