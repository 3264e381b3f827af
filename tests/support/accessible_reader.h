// A window as a screen reader takes it through Qt's accessibility
// interfaces: the texts and buttons it shows (hidden parts left out), and
// the actions it offers on them.
#pragma once

#include <QAccessible>
#include <QStringList>

struct AccessibleView {
    QStringList texts;     // static texts, as they are read
    QStringList buttons;   // button names
    QStringList editables; // values of editable texts
};

// What `root` shows below it, depth first.
inline void ReadAccessible(QAccessibleInterface *root, AccessibleView &view) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child || child->state().invisible) continue;
        switch (child->role()) {
        case QAccessible::StaticText:
            view.texts << child->text(QAccessible::Name);
            break;
        case QAccessible::Button:
            view.buttons << child->text(QAccessible::Name);
            break;
        case QAccessible::EditableText:
            view.editables << child->text(QAccessible::Value);
            break;
        default:
            break;
        }
        ReadAccessible(child, view);
    }
}

// The first shown part below `root` with that role (and name, when given).
inline QAccessibleInterface *FindAccessible(QAccessibleInterface *root, QAccessible::Role role,
                                            const QString &name = QString()) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child || child->state().invisible) continue;
        if (child->role() == role && (name.isNull() || child->text(QAccessible::Name) == name))
            return child;
        if (QAccessibleInterface *found = FindAccessible(child, role, name)) return found;
    }
    return nullptr;
}

// Presses the shown button of that name below `root`; false when there is none.
inline bool PressAccessible(QAccessibleInterface *root, const QString &name) {
    QAccessibleInterface *button = FindAccessible(root, QAccessible::Button, name);
    if (!button || !button->actionInterface()) return false;
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}
