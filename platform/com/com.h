#pragma once
// The whole object model layer in one include.
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_types.h"
#include "platform/com/connection_point.h"
#include "platform/com/creation.h"
#include "platform/com/dispatch_args.h"
#include "platform/com/guid.h"
#include "platform/com/interfaces.h"
#include "platform/com/registration.h"
#include "platform/com/server_module.h"
#include "platform/com/variant.h"
