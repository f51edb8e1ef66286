/*
 * Captures Qt's log through one static handler, which can reach no object, so the lines and the
 * handler to forward to are shared by all captures. Captures must end in the reverse order of
 * their creation, as each destructor puts back the handler it found.
 */
#include "test_env.h"

namespace orvia::test {

namespace {
QStringList g_lines;
QtMessageHandler g_previous = nullptr;
} // namespace

LogCapture::LogCapture() {
    g_lines.clear();
    m_previous = qInstallMessageHandler(&LogCapture::handler);
    // A capture inside another one must not forward to itself.
    if (m_previous != &LogCapture::handler)
        g_previous = m_previous;
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(m_previous);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    g_lines.append(msg);
    if (g_previous)
        g_previous(type, ctx, msg);
}

QStringList LogCapture::lines() const {
    return g_lines;
}

bool LogCapture::contains(const QString& fragment) const {
    for (const auto& l : g_lines)
        if (l.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear() {
    g_lines.clear();
}

} // namespace orvia::test
