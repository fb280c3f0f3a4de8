#pragma once

// Command identifiers of the main window's menu items and tools. The ranges
// matter: the window's event table routes idStepByStep..idMaximumSpeed,
// idFrames30..idFrames90 and idViewContacts..idViewMouse (with idViewSensors)
// each to one handler,
// and "Faster" and "Slower" walk the speed items by their order.
enum KorvanCommand {
    idStepByStep = 101,
    idSlowTime = 102,
    idRealTime = 103,
    idTimeFactor3 = 104,
    idTimeFactor10 = 105,
    idTimeFactor30 = 106,
    idTimeFactor100 = 107,
    idMaximumSpeed = 108,
    idFrames30 = 109,
    idFrames60 = 110,
    idFrames90 = 111,
    idStep = 112,
    idCapture = 113,
    // Keyboard commands and the scene menu, for driving the window with one
    // hand on the keyboard.
    idRunOrStepByStep = 114,  // space: running at the last speed / step by step
    idFaster = 115,           // next item of the "Speed" menu
    idSlower = 116,           // previous item of the "Speed" menu
    idQuit = 117,
    idOpenScene = 118,  // handled by the application, which owns the worlds
    idRestart = 119,    // likewise
    // Recording and replay, handled by the application as well.
    idStartRecording = 140,
    idStopRecording = 141,
    idStopReplay = 142,
    // The "View" menu: debug views drawn over the picture, and the view's scale.
    idViewContacts = 150,
    idViewForces = 151,
    idViewBoxes = 152,
    idViewSprings = 153,
    idViewMouse = 154,
    idFitToWindow = 155,
    idActualSize = 156,
    idViewSensors = 157,  // a debug view too, numbered after the view's scale

    // The live figures, numbered apart from the other groups.
    idReadout = 160,    // check item: the performance read-out in the status bar
    idFigures = 161,    // opens the "Figures" window
};
