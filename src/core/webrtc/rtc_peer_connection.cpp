#include "core/webrtc/rtc_peer_connection.h"
