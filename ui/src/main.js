import { createApp } from 'vue'

import App from './App.vue'
import router from './router.js'
import 'virtual:icon-font.css'
import './style.css'

createApp(App).use(router).mount('#app')

// No browser context menu anywhere in the program.
window.addEventListener('contextmenu', (event) => event.preventDefault())
