#pragma once

#include "shared/ExamInHand.h"

class Session;

// The four picture slots of the exam in hand: slot k is its k-th picture, and one of
// them is the selected slot that captures and loads fill. Nothing here deletes a
// picture file.
class ImageSlots
{
public:
    static constexpr int kCount = ExamInHand::kSlots;

    explicit ImageSlots(Session& session) : m_session(session) {}

    int selected() const;
    const QString& path(int slot) const;
    // The file read for the slot's picture (see ExamInHand::pictureFile).
    QString file(int slot) const;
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
