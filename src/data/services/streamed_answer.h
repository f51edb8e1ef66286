#pragma once

// The long lists of the month (sales, accounts, the floor plan) read straight out of an answer handed
// back unread: each element is built from its own small tree as the text is parsed, so the read holds
// the text and the models, never a tree of the whole answer.

#include "core/utils/json_list_reader.h"
#include "core/utils/worker.h"
#include "data/services/api_service.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QList>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvia {

// A 2xx answer's text read by read (which takes the UTF-8 text and touches nothing shared): on a
// worker when the answer is large, so the screen's loop never stands still for it.
template <typename Read>
QCoro::Task<std::invoke_result_t<Read&, QByteArray>> readUnreadAnswer(UnreadApiResponse response, Read read) {
    const bool large = response.body.size() > ApiService::kDecodeOnWorkerBytes;
    auto work = [bytes = std::move(response.body), type = std::move(response.contentType),
                 read = std::move(read)]() mutable {
        QByteArray text = ApiService::utf8Body(bytes, type);
        bytes = QByteArray();
        return read(std::move(text));
    };
    if (!large)
        co_return work();
    // Boxed: the future keeps its own copy of a result until it is deleted, later, on the loop; the
    // box leaves it an empty one, and the models go with their caller.
    using Result = std::invoke_result_t<Read&, QByteArray>;
    // Named, not a temporary in the co_await: the compiler destroys such a temporary twice.
    auto boxed = [work = std::move(work)]() mutable { return std::make_shared<Result>(work()); };
    QFuture<std::shared_ptr<Result>> reading = runOnWorker(std::move(boxed));
    std::shared_ptr<Result> box = co_await reading;
    co_return std::move(*box);
}

// The models of one list as they are read. The first element that cannot be read refuses the list:
// what came before it is dropped and nothing after it is built, until the list starts over (a
// repeated key).
template <typename T> class StreamedList {
public:
    // Room for the models of a list whose size is known beforehand (json::countPlace): the list is
    // then one block of its final size, never grown by copies that stand beside it.
    void expect(std::size_t count) { m_models.reserve(qsizetype(count)); }
    void restart() {
        m_models.clear();
        m_refused.reset();
    }
    // build() gives the element's model or throws.
    template <typename Build> void add(Build&& build) {
        if (m_refused)
            return;
        try {
            m_models.push_back(build());
        } catch (const std::exception& e) {
            m_models = QList<T>();
            m_refused = e.what();
        }
    }
    // Reads into the list the models of the list under the root's key (json::readBoundedLists), each
    // built by build(element), within bound (TooLarge past it, with nothing built). A read that fails
    // of itself, not by an element, refuses the list too.
    template <typename Build>
    json::ListRead readFrom(const QByteArray& text, std::string_view key, const json::ListBound& bound,
                            Build build) {
        try {
            const json::ListPlace place{.path = {}, .lists = {key}, .values = {}, .bounds = {bound}};
            const json::ListSink sink{
                .onStart = [this](std::size_t) { restart(); },
                .onElement = [&](std::size_t, const Json& element) { add([&] { return build(element); }); },
                .onValue = {},
                .onCounted = [this](const json::ListCount& count) { expect(count.elements.front()); }};
            const json::ListsRead read = json::readBoundedLists(text, place, sink);
            return read.at == json::ListRead::List ? read.lists.front() : read.at;
        } catch (const std::exception& e) {
            m_models = QList<T>();
            m_refused = e.what();
            return json::ListRead::List;
        }
    }
    // The models read, into models; or why the list was refused, into refused.
    void handOver(QList<T>& models, std::optional<std::string>& refused) {
        if (m_refused)
            refused = std::exchange(m_refused, std::nullopt);
        else
            models = std::exchange(m_models, QList<T>());
    }
    // Why the list was refused, when it was.
    const std::optional<std::string>& refused() const { return m_refused; }
    QList<T> take() { return std::exchange(m_models, QList<T>()); }

private:
    QList<T> m_models;
    std::optional<std::string> m_refused;
};

} // namespace orvia
