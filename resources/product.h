#pragma once
// The names the About box and the version resources give the product and its
// makers; plain string literals, so that windres reads them as the compiler does.
#define CLWM_PRODUCT_NAME "Calvore Lumenwick"
#define CLWM_COMPANY_NAME "the clwm developers"
#define CLWM_COPYRIGHT "Copyright (c) 2026 the clwm developers"
