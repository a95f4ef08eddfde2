// A receiver for the workers' messages in tests: keeps each message (with its payload) until the
// test takes them, in the order they were posted.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "workers/WorkerMessages.h"

namespace peekora_test {

class MessageInbox : public QObject {
public:
    using Messages = std::vector<std::unique_ptr<peekora::conf::WorkerMessage>>;

    // Delivers what was posted so far and hands it over.
    Messages Take() {
        QCoreApplication::sendPostedEvents(this);
        return std::move(received_);
    }
    // Delivers posted messages until one of `kind` has arrived or `seconds` have passed.
    bool WaitFor(peekora::conf::WorkerMessageKind kind, int seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::sendPostedEvents(this);
            for (const auto& m : received_) {
                if (m->kind == kind) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static int Count(const Messages& messages, peekora::conf::WorkerMessageKind kind) {
        int n = 0;
        for (const auto& m : messages) n += m->kind == kind ? 1 : 0;
        return n;
    }

protected:
    bool event(QEvent* event) override {
        const auto kind = peekora::conf::WorkerMessageKindOf(event);
        if (!kind) return QObject::event(event);
        auto& posted = *static_cast<peekora::conf::WorkerMessage*>(event);
        auto kept = std::make_unique<peekora::conf::WorkerMessage>(*kind);
        kept->path = std::move(posted.path);
        kept->first = posted.first;
        kept->second = posted.second;
        kept->progress = std::move(posted.progress);
        kept->summary = std::move(posted.summary);
        kept->counts = posted.counts;
        kept->files = std::move(posted.files);
        received_.push_back(std::move(kept));
        return true;
    }

private:
    Messages received_;
};

}  // namespace peekora_test
