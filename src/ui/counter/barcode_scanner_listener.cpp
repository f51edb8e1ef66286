#include "ui/counter/barcode_scanner_listener.h"

#include "viewmodels/counter/catalog_index.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>
#include <memory>

namespace orvia {

namespace {
bool hasLineBreakOrTab(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(u'\t');
}
} // namespace

BarcodeScannerListener::BarcodeScannerListener(QObject* parent) : QObject(parent) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    clock = [timer] { return timer->elapsed(); };
}

BarcodeScannerListener::~BarcodeScannerListener() {
    uninstall();
}

void BarcodeScannerListener::install() {
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void BarcodeScannerListener::uninstall() {
    if (!m_installed)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

QString BarcodeScannerListener::cleanCode(const QString& code) {
    return CatalogIndex::cleanCode(code);
}

bool BarcodeScannerListener::processCode(const QString& raw) {
    const QString code = cleanCode(raw);
    if (code.isEmpty())
        return false;
    const qint64 now = clock();
    if (m_lastScannedCode && *m_lastScannedCode == code && m_lastScanTime &&
        now - *m_lastScanTime < timings.repeatWindowMs)
        return false;
    m_lastScannedCode = code;
    m_lastScanTime = now;
    emit codeScanned(code);
    return true;
}

bool BarcodeScannerListener::handleKeyPress(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return false;
    if (!isActive || !isActive())
        return false;

    const int key = event->key();
    if (key == Qt::Key_F1) {
        emit f1Pressed();
        return true;
    }
    if (key == Qt::Key_F4) {
        emit f4Pressed();
        return true;
    }

    const qint64 now = clock();
    if (!m_lastKeyTime || now - *m_lastKeyTime > timings.burstGapMs)
        m_buffer.clear();
    m_lastKeyTime = now;

    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
        // Nothing buffered: the key is the field's (submit, next field).
        if (m_buffer.isEmpty())
            return false;
        const QString code = m_buffer;
        m_buffer.clear();
        processCode(code);
        return true;
    }

    QString text = event->text();
    if (text.isEmpty()) {
        const QString label = QKeySequence(key).toString();
        if (label.size() == 1)
            text = label;
    }
    if (!text.isEmpty() && !hasLineBreakOrTab(text))
        m_buffer += text;
    // The key goes on to the focused field as well.
    return false;
}

bool BarcodeScannerListener::isRepeatDelivery(QObject* watched, QKeyEvent* event) {
    // Qt hands a key its receiver ignored on to each parent, through this filter again. The same
    // event object on a strict ancestor of where it was last seen is that same press (a second
    // press of the same key reaches the same receiver again).
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* previous = qobject_cast<QWidget*>(m_lastReceiver.data());
    const bool same = event == m_lastEvent && event->timestamp() == m_lastTimestamp &&
                      event->key() == m_lastKey && widget && previous && widget != previous &&
                      widget->isAncestorOf(previous);
    m_lastEvent = event;
    m_lastReceiver = watched;
    m_lastTimestamp = event->timestamp();
    m_lastKey = event->key();
    return same;
}

bool BarcodeScannerListener::eventFilter(QObject* watched, QEvent* event) {
    // Key presses reach widgets after their window; the widget delivery is the one that counts.
    // Shortcut overrides are not presses.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (isRepeatDelivery(watched, key))
        return false;
    return handleKeyPress(key);
}

} // namespace orvia
