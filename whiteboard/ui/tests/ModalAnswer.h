#pragma once
// Answering a modal dialog the frame opens: the dialog is found as the application's modal
// widget while the frame's modal loop runs, and given to a function that sets a value and
// accepts or rejects it.

#include <QApplication>
#include <QTimer>
#include <functional>

namespace wbtest {

// Looks for the modal dialog of type D every 10 ms while the caller's modal loop runs, and
// answers it with act (which accepts or rejects it). A dialog not answered in 20 s is
// rejected, so a failing test does not hang.
template <class D>
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(D*)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!dialog) {
                if (++m_ticks > 2000)
                    m_timer.stop();
                return;
            }
            m_timer.stop();
            m_seen = true;
            m_act(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        m_timer.start();
    }
    bool Seen() const { return m_seen; }

private:
    std::function<void(D*)> m_act;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_seen = false;
};

}  // namespace wbtest
