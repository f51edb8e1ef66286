#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

namespace orvia {

// The counter's application-wide key handler. A scanner types its code key by key, very fast, and
// ends it with Enter or Tab; keys with gaps of at most burstGapMs form one code. Typed characters
// still reach the focused field. While the predicate says no, every key passes untouched.
class BarcodeScannerListener : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int burstGapMs = 300;     // longest pause between two keys of one code
        int repeatWindowMs = 600; // the same code again sooner than this is ignored
    };

    explicit BarcodeScannerListener(QObject* parent = nullptr);
    ~BarcodeScannerListener() override;

    // Installs the filter on the application; removed again by uninstall() or the destructor.
    void install();
    void uninstall();

    // Whether the counter takes keys now (its page top-most, in retail mode).
    std::function<bool()> isActive;
    // Milliseconds of a steady clock; replaceable.
    std::function<qint64()> clock;

    Timings timings;

    // One complete code, from a burst or the search field's submit: cleaned, checked against the
    // repeat guard and emitted as codeScanned. False when it was empty or ignored as a repeat.
    bool processCode(const QString& code);

    // One key press as the handler sees it (true: the key stops here).
    bool handleKeyPress(QKeyEvent* event);

    const QString& buffer() const { return m_buffer; }

    // Carriage returns, line feeds and tabs removed, then trimmed.
    static QString cleanCode(const QString& code);

signals:
    // F1: the checkout gate. F4: empty the cart.
    void f1Pressed();
    void f4Pressed();
    // A complete code that passed the repeat guard, cleaned of line breaks and tabs and trimmed.
    void codeScanned(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isRepeatDelivery(QObject* watched, QKeyEvent* event);

    QString m_buffer;
    std::optional<qint64> m_lastKeyTime;
    std::optional<QString> m_lastScannedCode;
    std::optional<qint64> m_lastScanTime;
    bool m_installed = false;

    // The key press seen last and where; Qt hands an ignored key on to each parent.
    const QKeyEvent* m_lastEvent = nullptr;
    QPointer<QObject> m_lastReceiver;
    quint64 m_lastTimestamp = 0;
    int m_lastKey = 0;
};

} // namespace orvia
