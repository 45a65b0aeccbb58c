// Datum library: a table of datum records answering the operations the chart library calls.
