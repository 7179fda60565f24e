// Start-up, login and session start.
