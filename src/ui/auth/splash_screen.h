#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace orvia {

class ScaleFadeEffect;
class Shell;

// The first page: the product mark while the stored login is looked up, then the page that follows a
// login (restored with its branch) or a logout.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        int animationMs = 1200;
        int checkDelayMs = 1600; // counted from the first frame
    };

    SplashScreen(Shell& shell, Timings timings, QWidget* parent = nullptr);
    explicit SplashScreen(Shell& shell, QWidget* parent = nullptr) : SplashScreen(shell, Timings(), parent) {}
    ~SplashScreen() override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void startAfterFirstFrame();
    void check();

    Shell& m_shell;
    Timings m_timings;
    QWidget* m_group = nullptr;
    ScaleFadeEffect* m_effect = nullptr;
    QVariantAnimation* m_animation = nullptr;
    bool m_started = false;
};

} // namespace orvia
