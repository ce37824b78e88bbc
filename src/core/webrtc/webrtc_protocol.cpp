#include "core/webrtc/webrtc_protocol.h"
