#pragma once
// The frame's strip of page tabs (control 50000): one tab per open view, keyed by the view
// id, 23 pixels high, each tab as wide as its label in the UI font + 20 (at least 50). It
// asks its owner before a change: a click on another tab sends "selection changing" and,
// when answered 0, selects it and sends "selection changed"; a double click sends the close
// request first (the owner closes the view and removes its tab), then the two selection
// notifications. The bar hides itself while it holds no tab. UI thread only.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <mutex>
#include <vector>

class CWBTabBar : public QWidget {
    Q_OBJECT
    // The tabs' labels in order, for whoever reads the bar without its class.
    Q_PROPERTY(QStringList labels READ Labels)
public:
    static constexpr int kControlId = 50000;
    static constexpr int kHeight = 23;
    static constexpr int kSelChanging = -552;
    static constexpr int kSelChange = -551;
    static constexpr int kCloseRequest = -650;
    // The owner's answer to a notification code: 0 lets the change happen.
    using Notify = std::function<int(int code)>;

    explicit CWBTabBar(QWidget* parent);

    void SetNotify(Notify notify) { m_notify = std::move(notify); }
    void AddTab(const QString& label, int key);
    // A new label for the tab of key, its width measured again.
    void SetLabel(int key, const QString& label);
    void RemoveTab(int key);
    void RemoveAllTabs();
    void SelectTabByKey(int key);
    void SelectTab(int index);
    int GetCurrentKey() const;
    int GetCurrentIndex() const { return m_current; }
    int GetTabCount() const;
    void FixSelection();
    QString Label(int index) const;
    QStringList Labels() const;
    int TabWidth(int index) const;
    // Where tab index lies in the bar (tests click there).
    QRect TabRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Entry {
        int key;
        int width;
        QString label;
    };
    int IndexAt(const QPoint& p) const;
    int Send(int code) { return m_notify ? m_notify(code) : 0; }

    mutable std::mutex m_lock;  // guards m_entries
    std::vector<Entry> m_entries;
    int m_current = -1;
    Notify m_notify;
};
