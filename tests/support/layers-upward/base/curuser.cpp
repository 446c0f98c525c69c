// A base file that reaches up into the application layer.
#include "platform/clock.h"
#include "app/mainfm.h"
