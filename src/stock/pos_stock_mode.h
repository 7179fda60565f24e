#pragma once

// The kind of booking of the stock front, in this order: a stock count (the default) or a goods entrance.
enum class PosStockMode { inventory, entrance };
