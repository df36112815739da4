#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The texts of one history row packed into a single UTF-8 buffer, each text preceded by its
// byte length (7 bits per byte, low group first, high bit = more follows). A day of reading at
// one cycle per second keeps 86,400 rows; one buffer per row costs a few hundred bytes where a
// string object per cell would cost several kilobytes.
class RecordRow {
public:
    explicit RecordRow(int textCount);

    int textCount() const { return count; }
    // Empty for an index outside the row.
    QString text(int index) const;
    // Ignored for an index outside the row.
    void setText(int index, const QString& text);
    QStringList texts() const;
    // Gives back the spare capacity left by growing; for rows that will not change any more.
    void squeeze() { packed.squeeze(); }

private:
    struct Span {
        int start;   // first byte of the length prefix
        int content; // first byte of the text
        int end;     // one past the text
    };

    Span spanAt(int position) const;
    Span spanOf(int index) const;

    QByteArray packed;
    int count;
};

Q_DECLARE_TYPEINFO(RecordRow, Q_MOVABLE_TYPE);
