#pragma once

#include <QRadioButton>
#include <QStringList>
#include <QWidget>

// Object names of the indicators checked on a page, sorted.
inline QStringList checkedIndicators(const QWidget& page) {
    QStringList names;
    for (const QRadioButton* indicator : page.findChildren<QRadioButton*>()) {
        if (indicator->isChecked())
            names.append(indicator->objectName());
    }
    names.sort();
    return names;
}
