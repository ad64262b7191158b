// What assistive technology finds of the real windows, through QAccessible as
// a screen reader's bridge walks them: an object's interface found from its
// window down, every text a reader can read there, and the accessibility
// events sent while a test looks.
#pragma once

#include <utility>
#include <vector>

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace korvale::test {

/// The interface of target, found by walking down from the interface of its
/// window; nullptr when the walk does not reach it.
inline QAccessibleInterface* FindAccessible(QAccessibleInterface* from, const QObject* target, int depth = 0)
{
    if (!from || depth > 32) return nullptr;
    if (from->object() == target) return from;
    for (int i = 0; i < from->childCount(); ++i)
        if (QAccessibleInterface* found = FindAccessible(from->child(i), target, depth + 1)) return found;
    return nullptr;
}

inline QAccessibleInterface* FindAccessible(const QWidget* target)
{
    return FindAccessible(QAccessible::queryAccessibleInterface(target->window()), target);
}

/// Every text a reader can read of the interface and those below it: name,
/// value and description of each, and the text of those that offer one.
inline QStringList ReadableTexts(QAccessibleInterface* iface, int depth = 0)
{
    QStringList texts;
    if (!iface || depth > 32) return texts;
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description}) {
        const QString text = iface->text(kind);
        if (!text.isEmpty()) texts << text;
    }
    if (QAccessibleTextInterface* text = iface->textInterface(); text && text->characterCount() > 0)
        texts << text->text(0, text->characterCount());
    for (int i = 0; i < iface->childCount(); ++i) texts << ReadableTexts(iface->child(i), depth + 1);
    return texts;
}

/// Records the accessibility events sent while it lives, as a bridge would
/// receive them (accessibility is active meanwhile). One at a time.
class AccessibleEvents {
public:
    AccessibleEvents()
    {
        Events().clear();
        m_previous = QAccessible::installUpdateHandler(&Record);
        m_wasActive = QAccessible::isActive();
        QAccessible::setActive(true);
    }
    ~AccessibleEvents()
    {
        QAccessible::installUpdateHandler(m_previous);
        QAccessible::setActive(m_wasActive);
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    /// Whether an event of this type was sent for object.
    bool Seen(const QObject* object, QAccessible::Event type) const
    {
        for (const auto& [source, kind] : Events())
            if (source == object && kind == type) return true;
        return false;
    }
    void Clear() { Events().clear(); }

private:
    static std::vector<std::pair<const QObject*, QAccessible::Event>>& Events()
    {
        static std::vector<std::pair<const QObject*, QAccessible::Event>> events;
        return events;
    }
    static void Record(QAccessibleEvent* event) { Events().emplace_back(event->object(), event->type()); }

    QAccessible::UpdateHandler m_previous = nullptr;
    bool m_wasActive = false;
};

}  // namespace korvale::test
