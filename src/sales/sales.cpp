// Sale records and the services under the sale screens.
