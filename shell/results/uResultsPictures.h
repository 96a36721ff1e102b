// The small pictures of the results views, drawn once on first use: the favourite and replied
// marks (16 and 32 pixels), the check-mark images, the sort arrows of the column headers, the
// picture of a result without a thumbnail and the frames of the loading animation. UI thread only.
#pragma once

#include <QPixmap>

enum class TResultsPicture {
    Favourite16,
    Replied16,
    Favourite32,
    Replied32,
    Unchecked,
    Checked,
    SortAscending,
    SortDescending,
    NoImage,
};

const QPixmap& ResultsPicture(TResultsPicture aPicture);

// The loading animation: cLoadingFrameCount frames of a spinner, one every cLoadingFrameMs.
inline constexpr int cLoadingFrameCount = 12;
inline constexpr int cLoadingFrameMs = 80;
const QPixmap& LoadingPicture(int aFrame);
// The frame to show now.
int CurrentLoadingFrame();
