#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The bridge's configuration as text: UTF-8 (after a byte order mark, if there is one), lines of
// [section] and key=value with the spaces around names and values dropped, each section once in
// the file and each key once in its section. Blank lines and lines that begin with ; or # are
// comments.
namespace initext {

struct Entry {
    QString key;
    QString value;
    int line = 0;
};

struct Section {
    QString name;
    int line = 0;
    QList<Entry> entries;

    const Entry* find(const QString& key) const;
};

// The sections in the order of the file; nothing when the text breaks a rule above, and error
// then says where: the line, or the section and the key.
std::optional<QList<Section>> parse(const QByteArray& text, QString* error);

} // namespace initext
