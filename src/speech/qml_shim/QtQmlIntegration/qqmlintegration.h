// Debian 12's QtTextToSpeech header includes this QML header, which only Qt's
// QML development files carry, for a registration macro that means nothing
// outside QML. The plugin's build searches here last, so that the real
// header is used wherever it is installed.
#pragma once

#ifndef QML_ELEMENT
#define QML_ELEMENT
#endif
