#pragma once
// The wait of QtDialogs::beginWait: the busy pointer, Esc as the cancel key, closes held back
// and, once the wait lasts, a small window with the elapsed time and a Cancel button.
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QWidget;

class WaitWatch : public QObject {
public:
    // How long a wait goes on before its window shows.
    static constexpr int kShowAfterMs = 600;

    WaitWatch(const QString& text, std::function<void()> cancel);
    ~WaitWatch() override;
    WaitWatch(const WaitWatch&) = delete;
    WaitWatch& operator=(const WaitWatch&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window, once shown (object name "WaitWindow", its button "CancelCmd").
    QDialog* window() const { return window_.get(); }

private:
    // The event goes to a window that was open when the wait began, or to the wait's own.
    bool heldBack(QObject* receiver) const;
    void cancel();
    void showWindow();
    void tick();

    QString text_;
    std::function<void()> cancel_;
    bool cancelled_ = false;
    QList<QPointer<QWidget>> windows_;
    QElapsedTimer elapsed_;
    QTimer showTimer_;
    QTimer tickTimer_;
    std::unique_ptr<QDialog> window_;
    QLabel* label_ = nullptr;
};
