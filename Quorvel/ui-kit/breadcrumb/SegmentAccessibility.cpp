/*
 * Registers a factory with Qt's accessibility that answers for AccessibleSegment widgets with a
 * button interface. The interface fetches the title from the segment at each request and hands a
 * press back to it, both through virtual methods, so it needs no knowledge of the item type.
 */
#include "Quorvel/ui-kit/breadcrumb/SegmentAccessibility.hpp"

#include <QAccessibleWidget>

namespace quorvel::breadcrumb {

namespace {

class SegmentButton final : public QAccessibleWidget {
public:
    explicit SegmentButton(AccessibleSegment* segment) : QAccessibleWidget(segment, QAccessible::Button) {
        addControllingSignal(QStringLiteral("destroyed()"));
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return segment()->accessibleTitle();
        }
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            segment()->pressAccessibly();
        }
    }

private:
    AccessibleSegment* segment() const { return static_cast<AccessibleSegment*>(widget()); }
};

QAccessibleInterface* segmentFactory(const QString&, QObject* object) {
    if (auto* segment = dynamic_cast<AccessibleSegment*>(object)) {
        return new SegmentButton(segment);
    }
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

void installSegmentAccessibility() {
    // The initializer of a local static runs once, so later calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(&segmentFactory);
        return true;
    }();
    (void)installed;
}

} // namespace quorvel::breadcrumb
