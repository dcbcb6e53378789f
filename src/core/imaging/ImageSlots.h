#pragma once

#include <QString>

class Session;

// The four picture slots of the report in hand: slot k is the record's k-th picture
// path, and one of them is the selected slot that captures and loads fill. Filling or
// clearing a slot makes the four pictures the report in hand's own, so a new report
// keeps them. Nothing here deletes a picture file.
class ImageSlots
{
public:
    static constexpr int kCount = 4;

    explicit ImageSlots(Session& session) : m_session(session) {}

    int selected() const;
    const QString& path(int slot) const;
    // The first empty slot after `slot`, counting on from slot 1 past the last; 0 when
    // every other slot holds a picture.
    int nextEmpty(int slot) const;

    void select(int slot);
    // A captured or loaded picture: the slot now refers to `path`.
    void fill(int slot, const QString& path);
    // The selected slot is emptied and stays selected.
    void clearSelected();
    // All four are emptied and slot 1 is selected.
    void clearAll();

    // The window caption (and status line) naming a slot's file: "图片　　　" and the path.
    static QString caption(const QString& path);

private:
    Session& m_session;
};
