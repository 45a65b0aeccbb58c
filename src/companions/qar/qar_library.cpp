// QAR parsing library: reads QAR text headers into parsed records.
