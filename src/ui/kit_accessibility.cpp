/*
 * Plugs the kit's own widgets into Qt's accessibility: a factory installed once per process
 * matches an object's class name and returns a custom interface for the flat button, the progress
 * bar, the HTML label or a top-level window whose class derives straight from QWidget, and returns
 * null for anything else so that Qt builds its own. Derived names come from the caption or the
 * shown plain text, unless an accessible name was set. A button press from assistive technology is
 * queued onto the event loop. Notifications pass through Tell, which hands each event to the
 * optional watch before Qt.
 */
#include "kit_accessibility.h"

#include "minihtmllabel.h"
#include "slimbutton.h"
#include "slimprogressbar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QRegularExpression>

namespace {

// Exposes the flat button with the Button role; the state, name and press action are all read from
// the live widget on every call.
class TAccessibleSlimButton : public QAccessibleWidget {
public:
    explicit TAccessibleSlimButton(TSlimButton *button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        // AccessibleCaption removes the accelerator markers and line breaks, so "&Ja" is read as
        // "Ja".
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return AccessibleCaption(Button()->Caption());
        if (t == QAccessible::Accelerator) {
            // The mnemonic is the Alt sequence for the letter after a single '&'; a caption
            // without one yields an empty sequence and the base text.
            const QKeySequence mnemonic = QKeySequence::mnemonic(Button()->Caption());
            if (!mnemonic.isEmpty()) return mnemonic.toString(QKeySequence::NativeText);
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const TSlimButton *b = Button();
        // Pressed only while the button is held down in the bsDown state, not while it is merely
        // latched.
        s.pressed = b->State() == TSlimButton::bsDown;
        s.defaultButton = b->Default();
        // A group index above zero makes the button a toggle, so it is reported as checkable, with
        // checked following Down().
        if (b->GroupIndex() > 0) {
            s.checkable = true;
            s.checked = b->Down();
        }
        return s;
    }

    QStringList actionNames() const override {
        // The press action comes first, ahead of whatever actions the base class lists.
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }

    // The press is the user's click: refused while the button is disabled,
    // otherwise asked of the before-click veto like any other. The bridge
    // gets its answer at once; the click runs from the event loop after it,
    // since it may open a modal box that waits for the user.
    void doAction(const QString &action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Checked at request time; the queued lambda checks again, because the button can be
        // disabled before the event loop runs it.
        if (!widget()->isEnabled()) return;
        TSlimButton *button = Button();
        // The button is the context object, so if the button is destroyed before the queued call
        // runs, Qt drops the call.
        QMetaObject::invokeMethod(
            button,
            [button] {
                if (button->isEnabled()) button->UserClick();
            },
            Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &action) const override {
        if (action != pressAction()) return QAccessibleWidget::keyBindingsForAction(action);
        const QKeySequence mnemonic = QKeySequence::mnemonic(Button()->Caption());
        // No mnemonic means the press action has no key binding.
        return mnemonic.isEmpty() ? QStringList()
                                  : QStringList(mnemonic.toString(QKeySequence::NativeText));
    }

private:
    // The static_cast holds because the factory builds this interface only for objects whose class
    // name is TSlimButton.
    TSlimButton *Button() const { return static_cast<TSlimButton *>(widget()); }
};

class TAccessibleSlimProgressBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TAccessibleSlimProgressBar(TSlimProgressBar *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // Answering the value interface here lets clients query the position and range through the
    // QAccessibleValueInterface methods below.
    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        // The value text is the position in decimal, so a position of 42 is read as "42".
        if (t == QAccessible::Value) return QString::number(Bar()->Position());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Bar()->Position(); }
    // The bar shows how far an operation has come; nobody sets it from outside.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return Bar()->Max(); }
    QVariant minimumValue() const override { return Bar()->Min(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    TSlimProgressBar *Bar() const { return static_cast<TSlimProgressBar *>(widget()); }
};

class TAccessibleHtmlLabel : public QAccessibleWidget {
public:
    explicit TAccessibleHtmlLabel(TCustomHtmlLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        // The name falls back to the label's plain text, so HTML tags are not read aloud.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<TCustomHtmlLabel *>(widget())->PlainText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
};

// A form of the suite built on the plain widget (the main window): a frame
// for assistive technology, named by its caption, while it is a window.
class TAccessibleForm : public QAccessibleWidget {
public:
    explicit TAccessibleForm(QWidget *form) : QAccessibleWidget(form, QAccessible::Window) {}

    // The role is worked out on every call, so the same widget is reported as a client area once
    // it no longer is a window.
    QAccessible::Role role() const override {
        return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
    }
};

// Qt gives its own window classes (dialogs, main windows, menus) their
// interfaces; a top-level widget whose own class derives directly from
// QWidget is one of the suite's forms, which Qt would take for a mere
// client area.
bool IsPlainForm(const QString &className, QObject *object) {
    // The widget's most-derived class must be the one asked about, and it must sit directly on
    // QWidget; a class derived from such a form does not qualify.
    const QMetaObject *mo = object->metaObject();
    return className == QLatin1String(mo->className()) &&
           mo->superClass() == &QWidget::staticMetaObject &&
           static_cast<QWidget *>(object)->isWindow();
}

std::function<void(QAccessibleEvent *)> &EventWatch() {
    // Function-local static shared by SetAccessibleEventWatch and Tell; it is empty until a watch
    // is set.
    static std::function<void(QAccessibleEvent *)> watch;
    return watch;
}

void Tell(QAccessibleEvent &event) {
    // The watch sees the event first, whether or not Qt forwards it to a bridge.
    if (EventWatch()) EventWatch()(&event);
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface *KitInterface(const QString &className, QObject *object) {
    // Non-widgets are refused before any lookup; the static_casts below depend on both this check
    // and the class-name match.
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("TSlimButton"))
        return new TAccessibleSlimButton(static_cast<TSlimButton *>(object));
    if (className == QLatin1String("TSlimProgressBar"))
        return new TAccessibleSlimProgressBar(static_cast<TSlimProgressBar *>(object));
    if (className == QLatin1String("TCustomHtmlLabel"))
        return new TAccessibleHtmlLabel(static_cast<TCustomHtmlLabel *>(object));
    if (IsPlainForm(className, object)) return new TAccessibleForm(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void InstallKitAccessibility() {
    // A static initialised by a lambda runs the installation exactly once, even if many widgets
    // call this.
    static const bool installed = [] {
        QAccessible::installFactory(KitInterface);
        return true;
    }();
    (void)installed;
}

QString AccessibleCaption(const QString &caption) {
    static const QRegularExpression lineBreak(QStringLiteral("<br>"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString text = caption;
    text.replace(lineBreak, QStringLiteral(" "));
    QString out;
    out.reserve(text.size());
    // Scans the text once: a lone '&' is dropped, and "&&" emits one '&' and skips its partner. So
    // "A && B" becomes "A & B", "&Hilfe" becomes "Hilfe", and a trailing '&' vanishes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}

void SetAccessibleEventWatch(std::function<void(QAccessibleEvent *)> watch) {
    EventWatch() = std::move(watch);
}

void NotifyAccessibleNameChanged(QObject *widget) {
    // The event lives on the stack only for the call; Tell hands it to the watch and then to Qt.
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    Tell(event);
}

void NotifyAccessibleValueChanged(QObject *widget, int value) {
    QAccessibleValueChangeEvent event(widget, value);
    Tell(event);
}
