#pragma once

class KorvanMainFrame;

// GUI thread: records the frame's current picture as a vector drawing in the
// file "capture.wmf" in the working directory and puts a copy on the clipboard.
// Takes the frame's simulation lock while it draws, and gives the painter the
// back buffer again before it returns.
void capturePicture(KorvanMainFrame& frame);
