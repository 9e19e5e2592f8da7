// The whole public face of the host configuration library.
#pragma once

#include "velmor/acl.hpp"
#include "velmor/assets.hpp"
#include "velmor/host_context.hpp"
#include "velmor/icon.hpp"
#include "velmor/phf.hpp"
