#pragma once

// Assistive technologies see each breadcrumb segment as a button titled with its title; pressing it asks for
// the segment's menu.

#include <QString>
#include <QWidget>

namespace quorvel::breadcrumb {

/// What every segment view is, whatever its item type.
class AccessibleSegment : public QWidget {
public:
    using QWidget::QWidget;
    virtual QString accessibleTitle() const = 0;
    virtual void pressAccessibly() = 0;
};

/// Makes Qt's accessibility present AccessibleSegment widgets as buttons; installed once, on first use.
void installSegmentAccessibility();

} // namespace quorvel::breadcrumb
