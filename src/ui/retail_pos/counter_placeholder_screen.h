#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace orvia {

// Stands in for the counter screen until it is built: the branch and the cashier, and logout.
class CounterPlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit CounterPlaceholderScreen(QWidget* parent = nullptr);

    QString title() const;

private:
    void refresh();
    void logout();

    QLabel* m_title;
    QPushButton* m_logout;
    bool m_loggingOut = false;
};

// The page the terminal sells on; the splash and login screens open it after a login.
QWidget* makeCounterScreen();

} // namespace orvia
