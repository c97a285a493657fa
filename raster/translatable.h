// The core's texts are English; the windows show them in the user's
// language. A text the core hands to a window (a message, a label, a line of
// the statistics) is written through the macro below, which leaves it as it
// is here and lets Qt's lupdate collect it for the catalogues. The windows
// translate such a text when they show it, under the fixed context "Core";
// for a printf-style format, the format is what is translated and the values
// are put back into the translation. The batch tool prints them untouched.
#pragma once

// Both arguments are string literals; the context is always "Core".
#define TSX_TRANSLATE_NOOP(context, text) text
