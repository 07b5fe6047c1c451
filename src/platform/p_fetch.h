// Requests that run on worker threads of their own, so that nothing on the screen waits for
// the network. Each answer is handed back on the user-interface thread through the message
// loop: the caller's completion runs there and only there, never on a worker.
#pragma once
#include "platform/p_http.h"

#include <functional>
#include <string>

struct ThttpResult {
  ThttpReply reply;
  std::string body;                        // the bytes received, whole or not
};

// Queues the request (its callbacks are not used: the body is collected for the caller) and
// returns at once; done runs later on the user-interface thread, from the message loop. With
// no message loop in the process the request runs at once on the caller's thread.
void httpFetch(const ThttpRequest& request, std::function<void(const ThttpResult&)> done);
// Requests queued or running whose answer has not yet been handed back.
int httpFetchesPending();
// Drops the queued requests, stops the running ones and waits for the workers; answers not
// yet handed back are dropped. Later requests start the workers again.
void httpFetchStop();
// Tests only: when set, called on a worker with the size of each piece of a body before the
// piece is kept; what it throws stands for a failure there, such as memory running out.
extern std::function<void(size_t size)> onFetchBodyPiece;
// Tests only: when set, called on a worker as an answer is about to be handed back; what it
// throws stands for a failure of the hand-back.
extern std::function<void()> onFetchHandBack;
